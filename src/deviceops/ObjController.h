#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comms/ZEBComms.h"
#include "deviceops/DeviceWindow.h"
#include "platform/Timer.h"

class Clock;
class TimerFactory;
class PortFactory;

// A number typed into one of the connection panel's edits: a decimal integer with an
// optional sign and blanks around it, within the range of int; anything else gives def.
int EditNumber(const std::string& text, int def);
// The device address of a typed text: an integer in 0..4294967295; the broadcast address
// 255 for a text that is no number. None for a whole number outside that range (a negative
// one, say): sent anywhere it would reach devices the user did not name.
std::optional<uint32_t> DeviceAddressOf(const std::string& text);
// Why a text that DeviceAddressOf refuses sends nothing (code page 1250).
std::string UnusableAddressText(const std::string& text);

// The one owner of the communication engine, and the place where the engine's news comes
// back into the window: the LED, the button panel, the progress dialog. The device
// operations send through it and end through FinishOperation.
class TobjCont {
 public:
  TobjCont(Clock& clock, TimerFactory& timers, PortFactory* ports, TDeviceWindow& window);
  ~TobjCont();
  TobjCont(const TobjCont&) = delete;
  TobjCont& operator=(const TobjCont&) = delete;

  TZEBComms& Comms() { return *comms_; }
  TDeviceWindow& Window() { return window_; }

  // -1 while no single-parameter operation runs, otherwise the grid row being read or
  // written.
  int PendingRow = -1;
  // The engine's code of the last EEPROM request that failed (0: none since start), for
  // callers that record a failure beside the message the window was shown.
  uint16_t LastRequestError = 0;

  // Engine events.
  void OnCommConnect(void* sender);
  void OnCommRead(const std::string& text, uint16_t code, int tag);
  // Error callback of every EEPROM request: the message with the engine's code, then the
  // end of the operation.
  void OnRequestError(const std::string& text, uint16_t code, int tag);

  // The device answered: LED lit and buttons back, unless the designer's panel is up.
  void MarkLinkActive();
  // The end of any device operation.
  void FinishOperation();

  // The address box as it reads now; none after saying why an unusable one sends nothing.
  std::optional<uint32_t> UsableDeviceAddress();
  // The same for an address text of the caller's.
  std::optional<uint32_t> UsableAddress(const std::string& text);
  // One EEPROM request as every device operation sends it: to the current device address,
  // with OnRequestError (then onError, when given) as the error callback and the given
  // timeout as the waiting time. Exactly one of the callbacks runs afterwards; with an
  // unusable address nothing is sent and the operation ends after the message saying why.
  void SendEepromRequest(const std::string& packet, const std::string& expectedAnswer,
                         std::function<void(const std::string& answer)> onAnswer, int waitMs,
                         std::function<void(uint16_t code)> onError = {});

 private:
  // The operation's requests all go to the connection its first request went to: when the
  // device server moves the engine to another connection in between (a device that dialled
  // in again, or anyone sending a frame with its address), the operation fails with code 3
  // rather than take bytes from, or give them to, whoever is on the new one.
  bool LinkMoved() const { return operationLink_ && *operationLink_ != comms_->LinkGeneration(); }
  void FailMovedRequest(const std::function<void(uint16_t code)>& onError);

  TDeviceWindow& window_;
  std::unique_ptr<TZEBComms> comms_;
  std::optional<uint64_t> operationLink_;
  // A request refused for a moved link fails from the loop, as the engine's failures do.
  std::unique_ptr<Timer> movedRefusal_;
  std::function<void()> pendingRefusal_;
};

// The text of an EEPROM request: the command, the address little-endian, the size byte and
// any data after it.
std::string EepromRequest(const char* command, int address, int size, const std::string& data = {});
// The payload of an answer: everything after its five command letters, at most 255 bytes.
std::string AnswerData(const std::string& answer);
