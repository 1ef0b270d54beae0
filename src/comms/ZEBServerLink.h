#pragma once

#include <cstdint>
#include <string>

class ListenerConnection;
class TZEBServerLink;

// What the device TCP server needs of an engine in server mode, and all it touches: the
// address it serves, its bound connection, binding, receiving and the byte counter.
class TZEBServedEngine {
 public:
  virtual ~TZEBServedEngine() = default;
  // The device address the engine serves; 255 takes any device.
  virtual uint32_t ServedAddress() const = 0;
  // The connection bound to the engine; none when no device is bound.
  virtual ListenerConnection* BoundSocket() const = 0;
  // The engine takes the connection over and writes its frames to it from now on.
  virtual void BindClient(TZEBServerLink& server, ListenerConnection& connection) = 0;
  virtual void UnbindClient(TZEBServerLink& server) = 0;
  // Bytes that arrived on the bound connection.
  virtual void ServerReceive(TZEBServerLink& server, const std::string& data) = 0;
  // Adds to the engine's count of received bytes.
  virtual void CountIncoming(uint32_t bytes) = 0;
  // The server goes away while the engine is still registered with it.
  virtual void ServerGone(TZEBServerLink& server) = 0;
};

// What an engine in server mode needs of the device TCP server: it registers at activation
// and unregisters at deactivation; the server then finds the engine of a device by its
// address and drives it through TZEBServedEngine.
//
// Kept apart from the server's own header so that the engine does not depend on the
// server library (the server depends on the engine).
class TZEBServerLink {
 public:
  virtual ~TZEBServerLink() = default;
  virtual void RegisterComms(TZEBServedEngine& comms) = 0;
  virtual void UnregisterComms(TZEBServedEngine& comms) = 0;
};
