/*
 * Holds the connection panel's state apart from its widgets and turns the window's events into
 * engine and device-server actions. Opening checks the address, switches the engine and any server
 * off, rewrites the link through ConfigureEngineLink, switches them on, and starts a timer for one
 * identify command. Closing switches only the engine off. Each change ends in Changed, so the view
 * can redraw.
 */
#include "deviceops/ConnectionPanel.h"

#include <filesystem>

#include "deviceops/DeviceCommands.h"
#include "deviceops/ObjController.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"
#include "platform/Timer.h"
#include "server/ZEBTCPServer.h"

namespace {

constexpr int kDefaultPort = ZEB_SERVER_DEFAULT_PORT;
constexpr int kDefaultBaud = 115200;
constexpr uint32_t kLongLineTimeoutMs = 10000;

}  // namespace

TConnectionPanel::TConnectionPanel(TobjCont& obj, TZEBTCPServer* server, TimerFactory& timers)
    : obj_(obj), server_(server), commTry_(timers.CreateTimer()), fields_{"", "1", "1", "115200"} {
  commTry_->SetInterval(kCommTryMs);
  commTry_->OnTimeout = [this] { timCommTryTimer(); };
}

TConnectionPanel::~TConnectionPanel() { commTry_->Stop(); }

const std::string& TConnectionPanel::FieldOf(const Tcomrec& rec, TPanelField field) {
  switch (field) {
    case TPanelField::pfHost:
      return rec.Host;
    case TPanelField::pfAddress:
      return rec.Address;
    case TPanelField::pfPort:
      return rec.Port;
    case TPanelField::pfBaud:
      break;
  }
  return rec.Baud;
}

void TConnectionPanel::Changed() {
  if (OnChange) OnChange();
}

void TConnectionPanel::SetField(TPanelField field, std::string text) {
  fields_[Index(field)] = std::move(text);
  // An open link closes and stays closed; the user must open it again to use the new text.
  if (open_) BontasClick();
  // Example: the selected entry has Port "3" and the user types "4", so the selection drops to -1;
  // typing "3" back does not select the entry again.
  if (const Tcomrec* rec = list_.SelectedItem(); rec && FieldOf(*rec, field) != Field(field)) list_.Select(-1);
  Changed();
}

void TConnectionPanel::chbZEBServerClick(bool checked) {
  serverMode_ = checked;
  Changed();
}

std::string TConnectionPanel::ButtonCaption() const { return Hu(open_ ? kCloseCaption : kOpenCaption); }

void TConnectionPanel::ledPortChangeUser() {
  if (open_)
    BontasClick();
  else
    KapcsolodasClick();
}

void ConfigureEngineLink(TobjCont& obj, TZEBTCPServer* server, const std::string& host, const std::string& port,
                         uint32_t address, const std::string& baud, bool longTimeouts) {
  TZEBComms& comms = obj.Comms();
  comms.Link.ZEBTCPServer = server;
  comms.Link.WsServerMode = server != nullptr;
  comms.Timing.LineTimeout = longTimeouts ? kLongLineTimeoutMs : 0;
  comms.Requests.NoPckIDCheck = longTimeouts;
  comms.OnRead = [&obj](const std::string& s, uint16_t code, int tag) { obj.OnCommRead(s, code, tag); };
  comms.Link.Host = host;
  comms.Link.Port = EditNumber(port, kDefaultPort);
  // Besides a COM number the port field takes a serial device path (/dev/ttyUSB0).
  comms.Link.SerialDevice = EditNumber(port, -1) == -1 && !port.empty() && port[0] == '/' ? port : std::string();
  comms.Link.Baud = EditNumber(baud, kDefaultBaud);
  comms.Link.ZEBAddress = address;
}

void TConnectionPanel::KapcsolodasClick() {
  // Opened with an address that reaches no named device, the link would identify, and in
  // server mode bind, whatever answers; it stays closed, the message saying why.
  const std::optional<uint32_t> address = obj_.UsableAddress(Field(TPanelField::pfAddress));
  // On a refused address open_ stays false and nothing is switched off.
  if (!address) return;
  TZEBComms& comms = obj_.Comms();
  comms.SetActive(false);
  if (server_) {
    server_->SetActive(false);
    server_->LogWriter = ServerLog;
  }
  // Server mode needs both the check box and a server; otherwise the engine is configured with a
  // null server, as a TCP client or serial link.
  const bool serverMode = serverMode_ && server_;
  if (serverMode) server_->SetPort(EditNumber(Field(TPanelField::pfPort), kDefaultPort));
  ConfigureEngineLink(obj_, serverMode ? server_ : nullptr, Field(TPanelField::pfHost), Field(TPanelField::pfPort),
                      *address, Field(TPanelField::pfBaud), LongTimeouts);
  comms.SetActive(true);
  comms.Logging.LogMemo = CommLogMemo;
  if (server_) server_->SetActive(serverMode);
  // One identify command goes out kCommTryMs (1000 ms) after opening; its answer lights the LED
  // through OnCommRead.
  commTry_->Start();
  open_ = true;
  Changed();
}

void TConnectionPanel::BontasClick() {
  TZEBComms& comms = obj_.Comms();
  // The server is left as it is; the LED goes dark and the device buttons off even when the engine
  // was already inactive.
  if (comms.Active()) comms.SetActive(false);
  obj_.Window().DisableDeviceButtons();
  obj_.Window().SetLedLit(false);
  open_ = false;
  Changed();
}

void TConnectionPanel::timCommTryTimer() {
  // Stopped first, so each open sends only one identify command.
  commTry_->Stop();
  CSYSIKuldeseClick(obj_);
}

void TConnectionPanel::comlistSelect(int index) {
  BontasClick();
  list_.Select(index);
  if (const Tcomrec* rec = list_.SelectedItem()) {
    // Written directly rather than through SetField, so the selection just made is not dropped
    // again.
    for (TPanelField f : {TPanelField::pfHost, TPanelField::pfPort, TPanelField::pfAddress, TPanelField::pfBaud})
      fields_[Index(f)] = FieldOf(*rec, f);
  }
  Changed();
}

void TConnectionPanel::PluszClick() {
  list_.Add({Field(TPanelField::pfHost), Field(TPanelField::pfPort), Field(TPanelField::pfAddress),
             Field(TPanelField::pfBaud)});
  minuszEnabled_ = true;
  Changed();
}

void TConnectionPanel::MinuszClick() {
  list_.RemoveSelected();
  if (list_.Count() == 0) minuszEnabled_ = false;
  Changed();
}

std::string TConnectionPanel::DetailsCaption() const {
  return Hu(detailsShown_ ? "Részletek... <" : "Részletek... >");
}

void TConnectionPanel::buttDetailsClick() {
  detailsShown_ = !detailsShown_;
  Changed();
}

TCompanionIniSave TConnectionPanel::SaveConnectionList(const std::string& databasePath, const TParamGrid* layout) {
  IniFile ini(DatabaseIniPath(databasePath));
  return SaveCompanionIni(ini, layout, list_);
}

void TConnectionPanel::LoadConnectionList(const std::string& databasePath) {
  IniFile ini(DatabaseIniPath(databasePath));
  std::error_code ec;
  // The error_code overload turns a filesystem error into false, so the layout hook is skipped
  // instead of an exception being thrown.
  if (OnLoadLayout && std::filesystem::exists(ini.Path(), ec)) OnLoadLayout(ini);
  const int before = list_.Count();
  // The list loader returns the index to select, or a negative value for none.
  const int selected = ::LoadConnectionList(list_, ini);
  if (list_.Count() > before) minuszEnabled_ = true;
  // Selecting also closes an open link and copies the entry into the edits.
  if (selected >= 0) comlistSelect(selected);
  if (OnLoadTimeouts) OnLoadTimeouts(LoadEepromTimeouts(ini.Path()));
  Changed();
}
