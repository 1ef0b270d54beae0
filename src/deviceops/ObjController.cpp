#include "deviceops/ObjController.h"

#include <cctype>
#include <utility>

#include "comms/DesktopEngine.h"
#include "params/ByteText.h"
#include "platform/Cp1250.h"

namespace {

enum class TEditInteger { eiNumber, eiNoNumber, eiBeyondRange };

// Blanks, an optional sign and decimal digits. A number far beyond what an edit means is
// told apart from a text that is no number at all, and its value is not worked out.
TEditInteger ParseEditInteger(const std::string& text, int64_t& out) {
  size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return TEditInteger::eiNoNumber;
  int64_t value = 0;
  bool beyond = false;
  for (; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return TEditInteger::eiNoNumber;
    if (value > (int64_t{1} << 40)) beyond = true;
    if (!beyond) value = value * 10 + (c - '0');
  }
  if (beyond) return TEditInteger::eiBeyondRange;
  out = negative ? -value : value;
  return TEditInteger::eiNumber;
}

}  // namespace

int EditNumber(const std::string& text, int def) {
  int64_t v = 0;
  return ParseEditInteger(text, v) == TEditInteger::eiNumber && v >= INT32_MIN && v <= INT32_MAX
             ? static_cast<int>(v)
             : def;
}

std::optional<uint32_t> DeviceAddressOf(const std::string& text) {
  int64_t v = 0;
  switch (ParseEditInteger(text, v)) {
    case TEditInteger::eiNumber:
      if (v >= 0 && v <= UINT32_MAX) return static_cast<uint32_t>(v);
      return std::nullopt;
    case TEditInteger::eiNoNumber:
      return ZEB_BROADCAST_ADDRESS;
    case TEditInteger::eiBeyondRange:
      break;
  }
  return std::nullopt;
}

std::string UnusableAddressText(const std::string& text) {
  return Hu("A ZEB-cím (\"") + text +
         Hu("\") nem használható: a készülék címe 0 és 4294967295 közötti egész szám. Semmi sem ment ki.");
}

TobjCont::TobjCont(Clock& clock, TimerFactory& timers, PortFactory* ports, TDeviceWindow& window)
    : window_(window), comms_(std::make_unique<TZEBComms>(clock, timers, ports)) {
  movedRefusal_ = timers.CreateTimer();
  movedRefusal_->SetSingleShot(true);
  movedRefusal_->SetInterval(0);
  movedRefusal_->OnTimeout = [this] {
    if (auto refusal = std::exchange(pendingRefusal_, nullptr)) refusal();
  };
  ConfigureAsDesktop(*comms_);
  comms_->OnConnect = [this](void* sender) { OnCommConnect(sender); };
}

// The engine fails what is still queued with code 6; those callbacks must not reach a
// half-destroyed owner, so the controller is cut off first.
TobjCont::~TobjCont() {
  comms_->OnConnect = nullptr;
  comms_->OnRead = nullptr;
  comms_.reset();
}

void TobjCont::OnCommConnect(void*) { MarkLinkActive(); }

void TobjCont::OnCommRead(const std::string&, uint16_t, int) { MarkLinkActive(); }

void TobjCont::OnRequestError(const std::string&, uint16_t code, int) {
  LastRequestError = code;
  window_.ShowMessage(Hu("A paraméterírási/-olvasási kérésre nem érkezett meg a válasz! Hibakód: ") +
                      std::to_string(code));
  FinishOperation();
}

void TobjCont::MarkLinkActive() {
  if (window_.DesignerVisible()) return;
  window_.SetLedLit(true);
  window_.EnableDeviceButtons();
}

void TobjCont::FinishOperation() {
  operationLink_.reset();
  PendingRow = -1;
  window_.SetAbortButtonVisible(true);
  window_.CloseProgress();
  window_.EnableDeviceButtons();
}

std::optional<uint32_t> TobjCont::UsableDeviceAddress() { return UsableAddress(window_.DeviceAddressText()); }

std::optional<uint32_t> TobjCont::UsableAddress(const std::string& text) {
  const std::optional<uint32_t> address = DeviceAddressOf(text);
  if (!address) window_.LogAndShowMessage(UnusableAddressText(text));
  return address;
}

void TobjCont::FailMovedRequest(const std::function<void(uint16_t code)>& onError) {
  window_.ShowMessage(Hu("A készülék kapcsolata a művelet közben egy másik kapcsolatra került át (") +
                      comms_->Link.Host + ":" + std::to_string(comms_->Link.Port) +
                      Hu("); a művelet megszakadt, a két kapcsolat adatai nem keveredtek. Hibakód: ") +
                      std::to_string(zeb_result::NoConnection));
  FinishOperation();
  if (onError) onError(zeb_result::NoConnection);
}

void TobjCont::SendEepromRequest(const std::string& packet, const std::string& expectedAnswer,
                                 std::function<void(const std::string& answer)> onAnswer, int waitMs,
                                 std::function<void(uint16_t code)> onError) {
  const std::optional<uint32_t> address = UsableDeviceAddress();
  if (!address) {
    // Nothing was queued: the operation ends as a refused request would end it.
    FinishOperation();
    if (onError) onError(zeb_result::Refused);
    return;
  }
  if (!operationLink_) operationLink_ = comms_->LinkGeneration();
  if (LinkMoved()) {
    pendingRefusal_ = [this, onError = std::move(onError)] { FailMovedRequest(onError); };
    movedRefusal_->Start();
    return;
  }
  // Both callbacks hold the error handler; one copy each, whatever order they are made in.
  std::function<void(uint16_t code)> onMovedError = onError;
  comms_->SendRequest(
      packet, *address, expectedAnswer,
      [this, onAnswer = std::move(onAnswer), onMovedError](const std::string& s, uint16_t, int) {
        // An answer that came in after the move is the new connection's, not the device's.
        if (LinkMoved()) return FailMovedRequest(onMovedError);
        onAnswer(s);
      },
      [this, onError = std::move(onError)](const std::string& s, uint16_t code, int tag) {
        // A request that went out before the move and failed after it failed for the move.
        if (LinkMoved()) return FailMovedRequest(onError);
        OnRequestError(s, code, tag);
        if (onError) onError(code);
      },
      0, waitMs, false);
}

std::string EepromRequest(const char* command, int address, int size, const std::string& data) {
  std::string r(command);
  r.push_back(static_cast<char>(address & 0xFF));
  r.push_back(static_cast<char>((address >> 8) & 0xFF));
  r.push_back(static_cast<char>(size & 0xFF));
  return r + data;
}

std::string AnswerData(const std::string& answer) {
  return answer.size() <= 5 ? std::string() : answer.substr(5, kMaxByteText);
}
