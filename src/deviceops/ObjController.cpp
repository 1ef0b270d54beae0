#include "deviceops/ObjController.h"

#include <cctype>

#include "params/ByteText.h"
#include "platform/Cp1250.h"

namespace {

bool ParseEditInteger(const std::string& text, int64_t& out) {
  size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == end) return false;
  int64_t value = 0;
  for (; i < end; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return false;
    // Beyond any number an edit means; such a text is no number either.
    if (value > (int64_t{1} << 40)) return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

int EditNumber(const std::string& text, int def) {
  int64_t v = 0;
  return ParseEditInteger(text, v) && v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : def;
}

uint32_t DeviceAddressOf(const std::string& text) {
  int64_t v = 0;
  return ParseEditInteger(text, v) && v >= 0 && v <= UINT32_MAX ? static_cast<uint32_t>(v) : ZEB_BROADCAST_ADDRESS;
}

TobjCont::TobjCont(Clock& clock, TimerFactory& timers, PortFactory* ports, TDeviceWindow& window)
    : window_(window), comms_(std::make_unique<TZEBComms>(clock, timers, ports)) {
  TZEBComms& c = *comms_;
  c.Enable_ASYER = true;
  c.LoosePckIDCheck = true;
  c.Nyugtazas = true;
  c.Log_Raw_Data = true;
  c.Log_All_Packages = true;
  c.Log_Printable_Raw = true;
  c.OnConnect = [this](void* sender) { OnCommConnect(sender); };
  // What the main window sets right after creating the controller.
  c.SetZEBMode(TZEBMode::PMDecodeBothEncodeZEB);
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
  PendingRow = -1;
  window_.SetAbortButtonVisible(true);
  window_.CloseProgress();
  window_.EnableDeviceButtons();
}

void TobjCont::SendEepromRequest(const std::string& packet, const std::string& expectedAnswer,
                                 std::function<void(const std::string& answer)> onAnswer, int waitMs,
                                 std::function<void(uint16_t code)> onError) {
  comms_->SendRequest(
      packet, DeviceAddress(), expectedAnswer,
      [onAnswer = std::move(onAnswer)](const std::string& s, uint16_t, int) { onAnswer(s); },
      [this, onError = std::move(onError)](const std::string& s, uint16_t code, int tag) {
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
