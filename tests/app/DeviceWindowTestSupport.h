#pragma once

// The main window linked to the simulated device through an in-memory port, offscreen and in
// virtual time: the requests the device received, the grid and view as the user sees them.

#include <QAbstractItemModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "app/WindowTestSupport.h"
#include "app/uMegszakito.h"
#include "comms/ZEBComms.h"
#include "devsim/lib/SimulatedDevice.h"
#include "params/ParamGridColumns.h"
#include "platform/MemoryPort.h"
#include "protocol/ZEBProtocol.h"

namespace devicewindow {

inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

using testsupport::Bytes;

inline const QColor kDifferentRow(255, 250, 170);

// One request the device received.
struct Request {
  std::string payload;
  std::string label;  // the progress dialog's label when it arrived
  std::string Command() const { return payload.substr(0, 5); }
  int Address() const { return payload.size() < 7 ? -1 : uint8_t(payload[5]) | uint8_t(payload[6]) << 8; }
  std::string Data() const { return payload.size() <= 8 ? std::string() : payload.substr(8); }
};

class DeviceWindowTest : public WindowTest {
 protected:
  DeviceWindowTest() {
    memoryPorts_.OnCreate = [this](MemoryPort& p) {
      port_ = &p;
      p.OnPeerReceive = [this](const std::string& b) { FromEngine(b); };
      p.OnPeerClosed = [this] { device_.ResetLink(); };
    };
    device_.OnSend = [this](const std::string& b) {
      if (port_) port_->PeerSend(b);
    };
  }

  TfFoablak& StartWith(const std::vector<SampleRow>& rows) {
    MakeDatabase(DatabaseFile(), rows);
    return Launch();
  }
  // The window on the database made before, with its settings as they were left.
  TfFoablak& Launch() {
    dm_ = std::make_unique<TfDM>();
    window_ = std::make_unique<TfFoablak>(
        *dm_, TAppServices{vt_, vt_, &memoryPorts_, listeners_, dialogs_, ProgramFile(), "1.2.3.4"});
    window_->show();
    return *window_;
  }

  // The panel opens the in-memory link; the answer to its "CSYSI" lights the LED.
  void Connect() {
    TfFoablak& w = W();
    Ctl<QLineEdit>(w, "edHost")->setText("device");
    Ctl<QLineEdit>(w, "edPort")->setText("1001");
    QTest::mouseClick(Ctl<QPushButton>(w, "buttPort"), Qt::LeftButton);
    vt_.Advance(0);
    ASSERT_TRUE(Inside(w).Engine()->Connected());
    ASSERT_TRUE(vt_.RunUntil([&] { return w.LedLit(); }, 5000));
    ASSERT_TRUE(vt_.RunUntil([&] { return Inside(w).Engine()->QueueCount() == 0; }, 5000));
    requests_.clear();
  }

  TParamGrid& Grid() { return W().Model().ParamGrid; }
  QAbstractItemModel& View() { return *Ctl<QTableView>(W(), "ParamGrid")->model(); }
  int RowAt(int cim) {
    for (int r = 0; r < Grid().RowCount(); ++r)
      if (Grid().CellInt(colCim, r) == cim) return r;
    return -1;
  }
  void SetCurrent(int cim, const std::string& bytes) { Grid().SetCell(colAktualis_ertek, RowAt(cim), bytes); }
  std::string Current(int cim) { return Grid().Cell(colAktualis_ertek, RowAt(cim)); }
  std::vector<std::string> Values() {
    std::vector<std::string> v;
    for (int r = 0; r < Grid().RowCount(); ++r) v.push_back(Grid().Cell(colAktualis_ertek, r));
    return v;
  }
  std::string Status() { return Ctl<QLabel>(W(), "labCompareStatus")->text().toStdString(); }
  // The "Eltérés" cell of a row, and whether the view has that column at all.
  bool DifferenceColumnShown() { return View().columnCount() == Grid().ColumnCount() + 1; }
  std::string DifferenceText(int cim) {
    return View().data(View().index(RowAt(cim), Grid().ColumnCount())).toString().toStdString();
  }
  QColor Background(int cim, int col) {
    return View().data(View().index(RowAt(cim), col), Qt::BackgroundRole).value<QColor>();
  }
  bool Marked(int cim) { return Background(cim, colLeiras) == kDifferentRow; }
  // Descriptions of the rows the view shows, top to bottom.
  std::vector<std::string> Shown() {
    std::vector<std::string> out;
    for (int r = 0; r < Grid().RowCount(); ++r)
      if (!Ctl<QTableView>(W(), "ParamGrid")->isRowHidden(r)) out.push_back(Cp1250ToUtf8(Grid().Cell(colLeiras, r)));
    return out;
  }
  std::vector<std::string> AllDescriptions() {
    std::vector<std::string> out;
    for (int r = 0; r < Grid().RowCount(); ++r) out.push_back(Cp1250ToUtf8(Grid().Cell(colLeiras, r)));
    return out;
  }

  std::vector<Request> Requests(const std::string& command) const {
    std::vector<Request> out;
    for (const Request& r : requests_)
      if (r.Command() == command) out.push_back(r);
    return out;
  }
  // Addresses written, each once however often a write was retransmitted.
  std::vector<int> WrittenAddresses() const {
    std::vector<int> out;
    for (const Request& r : Requests("CSYWE"))
      if (out.empty() || out.back() != r.Address()) out.push_back(r.Address());
    return out;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const auto& m : dialogs_.messages) out.push_back(Cp1250ToUtf8(m.text));
    return out;
  }

  std::function<void(const Request&)> onRequest_;
  MemoryPortFactory memoryPorts_{vt_, vt_};
  MemoryPort* port_ = nullptr;
  SimulatedDevice device_{vt_, vt_};
  std::vector<Request> requests_;

 private:
  void FromEngine(const std::string& bytes) {
    rx_ += bytes;
    for (std::string frame; !(frame = codec_.ExtractFrame(rx_)).empty();) {
      const TZEBDecoded d = codec_.DecodeFrame(frame);
      if (d.Result == TDecodeResult::Ok && d.Header.Info != TInfo::pozitiv_nyugta) {
        requests_.push_back({d.Payload, window_ ? Ctl<TfMegszakito>(*window_, "fMegszakito")->Feliratlabel->text().toStdString() : ""});
        if (onRequest_) onRequest_(requests_.back());
      }
      device_.Receive(frame);
    }
  }

  std::string rx_;
  TZEBProtocol codec_ = [] {
    TZEBProtocol c;
    c.ZEBMode = TZEBMode::PMDecodeBothEncodeZEB;
    return c;
  }();
};

}  // namespace devicewindow
