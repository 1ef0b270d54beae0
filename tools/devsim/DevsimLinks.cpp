/*
 * Implements the simulator's three byte links on Qt: a TCP server that keeps one client, a TCP
 * client that keeps dialling, and a pseudo-terminal. Each one turns incoming data into OnBytes
 * calls, reports connections through OnUp and OnDown, and passes operator text through OnNote.
 * Write sends to the peer only when there is one. Signal handlers capture `this`, so each
 * destructor first stops the socket signals or the notifier that could still call into the link.
 */
#include "DevsimLinks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>

namespace {

std::string PeerText(const QTcpSocket& s) {
  return s.peerAddress().toString().toStdString() + ":" + std::to_string(s.peerPort());
}

class ListenLink final : public DevsimLink {
 public:
  ListenLink(std::string bindAddress, uint16_t port) : bind_(std::move(bindAddress)), port_(port) {}
  // QObject::disconnect() removes all of the client socket's connections, so none of its signals
  // can reach a destroyed link.
  ~ListenLink() override {
    if (client_) client_->disconnect();
  }

  bool Start(std::string& error) override {
    QHostAddress addr;
    if (!addr.setAddress(QString::fromStdString(bind_))) {
      error = "not an address to listen on: " + bind_;
      return false;
    }
    // The server is the context object, so this connection ends together with the server.
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    if (!server_.listen(addr, port_)) {
      error = "cannot listen on " + bind_ + ":" + std::to_string(port_) + ": " +
              server_.errorString().toStdString();
      return false;
    }
    // serverPort() reports the port actually taken, which differs from port_ when port_ is 0.
    Note("listening on " + bind_ + ":" + std::to_string(server_.serverPort()));
    return true;
  }

  void Write(std::string_view bytes) override {
    // Bytes written while no client is connected are discarded.
    if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
      client_->write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
  }
  bool IsTcp() const override { return true; }

 private:
  void Accept() {
    // Takes every pending connection. Each newer one replaces the current client, which is dropped
    // first, so its OnDown comes before the new OnUp.
    while (QTcpSocket* s = server_.nextPendingConnection()) {
      if (client_) {
        Note("dropping " + PeerText(*client_) + " for a newer connection");
        Drop();
      }
      client_ = s;
      Note("connected " + PeerText(*s));
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        const QByteArray data = s->readAll();
        // Data from a socket that is no longer the current client is read and thrown away.
        if (OnBytes && s == client_) OnBytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] {
        if (s != client_) return;
        Note("disconnected");
        Drop();
      });
      if (OnUp) OnUp();
    }
  }

  void Drop() {
    // client_ is cleared before the abort, so nothing run from here sees the old socket as
    // current. deleteLater defers freeing it, because Drop can run inside that socket's own
    // disconnected handler.
    QTcpSocket* s = client_;
    client_ = nullptr;
    s->disconnect();
    s->abort();
    s->deleteLater();
    if (OnDown) OnDown();
  }

  void Note(const std::string& line) {
    if (OnNote) OnNote(line);
  }

  std::string bind_;
  uint16_t port_;
  QTcpServer server_;
  QTcpSocket* client_ = nullptr;
};

class ConnectLink final : public DevsimLink {
 public:
  // All signal wiring is done once here; Start and the retry timer only dial.
  ConnectLink(std::string host, uint16_t port, uint32_t reconnectMs) : host_(std::move(host)), port_(port) {
    retry_.setSingleShot(true);
    retry_.setInterval(static_cast<int>(reconnectMs));
    QObject::connect(&retry_, &QTimer::timeout, &retry_, [this] { Dial(); });
    QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] {
      up_ = true;
      Note("connected to " + host_ + ":" + std::to_string(port_));
      if (OnUp) OnUp();
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] {
      const QByteArray data = socket_.readAll();
      if (OnBytes) OnBytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    });
    // Refusals, drops and timeouts all end in one place: the socket is closed and the next
    // attempt is scheduled. Errors are noted once until a connection succeeds.
    QObject::connect(&socket_, &QTcpSocket::errorOccurred, &socket_, [this](QAbstractSocket::SocketError) {
      // Example: while the server is down, every attempt fails, but only the first failure is
      // noted until a connection has come up and been lost again.
      if (!quietErrors_) Note("connection failed: " + socket_.errorString().toStdString() + "; retrying");
      quietErrors_ = true;
      Lost();
    });
    QObject::connect(&socket_, &QTcpSocket::disconnected, &socket_, [this] { Lost(); });
  }
  ~ConnectLink() override { socket_.disconnect(); }

  bool Start(std::string&) override {
    Dial();
    return true;
  }
  void Write(std::string_view bytes) override {
    if (up_) socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  bool IsTcp() const override { return true; }
  void HangUp() override {
    // Only a live connection can be hung up; otherwise the retry cycle is already running.
    if (!up_) return;
    socket_.abort();
    Lost();
  }

 private:
  void Dial() {
    // Aborting first clears any half-open attempt, so connectToHost always starts from an
    // unconnected socket.
    socket_.abort();
    socket_.connectToHost(QString::fromStdString(host_), port_);
  }

  // Called from the error handler, the disconnect handler and HangUp, possibly more than once for
  // one loss. up_ keeps OnDown and the note to one per loss, and the isActive check keeps a single
  // retry pending.
  void Lost() {
    if (up_) {
      up_ = false;
      quietErrors_ = false;
      Note("disconnected");
      if (OnDown) OnDown();
    }
    if (!retry_.isActive()) retry_.start();
  }

  void Note(const std::string& line) {
    if (OnNote) OnNote(line);
  }

  std::string host_;
  uint16_t port_;
  QTcpSocket socket_;
  QTimer retry_;
  bool up_ = false;
  bool quietErrors_ = false;
};

class PtyLink final : public DevsimLink {
 public:
  // The notifier is destroyed before the descriptor it watches is closed.
  ~PtyLink() override {
    notifier_.reset();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  bool Start(std::string& error) override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    const char* name = nullptr;
    // errno names whichever of the calls failed; the slave path exists only after unlockpt
    // succeeds.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !(name = ::ptsname(master_))) {
      error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
      return false;
    }
    path_ = name;
    // Our own handle on the slave keeps the master readable while the PC has the line
    // closed; it is never read, so every byte the PC writes comes to the master.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    // Raw mode passes bytes unchanged: no echo, no line buffering and no translation of control
    // characters.
    if (::tcgetattr(master_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(master_, TCSANOW, &t);
    }
    // Each time the master becomes readable, ReadSome runs on the event loop.
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { ReadSome(); });
    return true;
  }

  void Write(std::string_view bytes) override {
    // A full line (nobody reading) drops bytes rather than stalling the device.
    while (!bytes.empty()) {
      const ssize_t n = ::write(master_, bytes.data(), bytes.size());
      // With O_NONBLOCK a full buffer makes write fail instead of block, and the remaining bytes
      // are dropped.
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  bool IsTcp() const override { return false; }
  std::string PtyPath() const override { return path_; }

 private:
  void ReadSome() {
    char buf[4096];
    // Reads at most 4096 bytes per notification.
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0 && OnBytes) OnBytes(std::string_view(buf, static_cast<size_t>(n)));
  }

  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<DevsimLink> MakeListenLink(const std::string& bindAddress, uint16_t port) {
  return std::make_unique<ListenLink>(bindAddress, port);
}

std::unique_ptr<DevsimLink> MakeConnectLink(const std::string& host, uint16_t port, uint32_t reconnectMs) {
  return std::make_unique<ConnectLink>(host, port, reconnectMs);
}

std::unique_ptr<DevsimLink> MakePtyLink() { return std::make_unique<PtyLink>(); }
