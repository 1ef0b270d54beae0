#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "comms/ZEBComms.h"
#include "deviceops/DeviceWindow.h"

class Clock;
class TimerFactory;
class PortFactory;

// A number typed into one of the connection panel's edits: a decimal integer with an
// optional sign and blanks around it, within the range of int; anything else gives def.
int EditNumber(const std::string& text, int def);
// The device address of a typed text: an integer in 0..4294967295, otherwise the broadcast
// address 255.
uint32_t DeviceAddressOf(const std::string& text);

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

  // The address box as it reads now.
  uint32_t DeviceAddress() const { return DeviceAddressOf(window_.DeviceAddressText()); }
  // One EEPROM request as every device operation sends it: to the current device address,
  // with OnRequestError (then onError, when given) as the error callback and the given
  // timeout as the waiting time. Exactly one of the callbacks runs afterwards.
  void SendEepromRequest(const std::string& packet, const std::string& expectedAnswer,
                         std::function<void(const std::string& answer)> onAnswer, int waitMs,
                         std::function<void(uint16_t code)> onError = {});

 private:
  TDeviceWindow& window_;
  std::unique_ptr<TZEBComms> comms_;
};

// The text of an EEPROM request: the command, the address little-endian, the size byte and
// any data after it.
std::string EepromRequest(const char* command, int address, int size, const std::string& data = {});
// The payload of an answer: everything after its five command letters, at most 255 bytes.
std::string AnswerData(const std::string& answer);
