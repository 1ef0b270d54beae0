#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "deviceops/ConnectionList.h"
#include "deviceops/ProgramSettings.h"

class IniFile;
class LogTextView;
class TNaplo;
class TZEBTCPServer;
class Timer;
class TimerFactory;
class TobjCont;

// The four edits of the connection panel.
// The engine's link as "A port megnyitása" sets it from the panel's fields, before the
// engine is activated: server mode when a server is given (the engine is then reached
// through it by the device address), otherwise a TCP client to host:port or a serial port
// (a COM number or a device path in `port`). The device address is one already found usable.
void ConfigureEngineLink(TobjCont& obj, TZEBTCPServer* server, const std::string& host, const std::string& port,
                         uint32_t address, const std::string& baud, bool longTimeouts);

enum class TPanelField { pfHost, pfAddress, pfPort, pfBaud };

// The connection panel without its widgets: the edits' texts, the two check boxes, the
// open/close state and the saved connections, and what opening and closing do to the
// engine and the device server. The window shows this state and forwards its controls'
// events; the command line fills the fields from its arguments.
class TConnectionPanel {
 public:
  static constexpr int kCommTryMs = 1000;
  static constexpr const char* kOpenCaption = "A port megnyitása";
  static constexpr const char* kCloseCaption = "A port bezárása";

  // The server may be null where server mode is not offered.
  TConnectionPanel(TobjCont& obj, TZEBTCPServer* server, TimerFactory& timers);
  ~TConnectionPanel();
  TConnectionPanel(const TConnectionPanel&) = delete;
  TConnectionPanel& operator=(const TConnectionPanel&) = delete;

  const std::string& Field(TPanelField field) const { return fields_[Index(field)]; }
  // The edit's change: an open connection closes, and a selected entry that differs from
  // the new text is no longer selected.
  void SetField(TPanelField field, std::string text);

  bool ServerMode() const { return serverMode_; }
  void chbZEBServerClick(bool checked);
  // "10 mp-es válaszidők használata"; read when the connection opens.
  bool LongTimeouts = false;
  bool HostEnabled() const { return !serverMode_; }

  bool IsOpen() const { return open_; }
  // The open/close button's caption (code page 1250).
  std::string ButtonCaption() const;
  void ledPortChangeUser();
  void KapcsolodasClick();
  void BontasClick();

  TConnectionList& List() { return list_; }
  const TConnectionList& List() const { return list_; }
  // Closes the connection, then fills the edits from the chosen entry (-1: none).
  void comlistSelect(int index);
  // "Lista bővítése": the edits as a new entry, in its sorted place.
  void PluszClick();
  // "Az aktív listaelem törlése".
  void MinuszClick();
  bool MinuszEnabled() const { return minuszEnabled_; }

  // "Részletek...": the detail area shown or only the top row.
  bool DetailsShown() const { return detailsShown_; }
  std::string DetailsCaption() const;
  int GroupHeight() const { return detailsShown_ ? 132 : 44; }
  void buttDetailsClick();

  // The database companion file: the connection list after the grid's layout (none when
  // `layout` is null).
  TCompanionIniSave SaveConnectionList(const std::string& databasePath, const TParamGrid* layout);
  void LoadConnectionList(const std::string& databasePath);
  // Hook into the window for the layout of the companion file; skipped when empty.
  std::function<void(IniFile&)> OnLoadLayout;
  // The EEPROM timeouts of the database, for the log window's spin edits.
  std::function<void(const TEepromTimeouts&)> OnLoadTimeouts;

  // Given to the engine and the server at each open.
  LogTextView* CommLogMemo = nullptr;
  TNaplo* ServerLog = nullptr;

  // After any change of the state above, for the view; skipped when empty.
  std::function<void()> OnChange;

  Timer& timCommTry() { return *commTry_; }

 private:
  static size_t Index(TPanelField f) { return static_cast<size_t>(f); }
  static const std::string& FieldOf(const Tcomrec& rec, TPanelField field);
  void timCommTryTimer();
  void Changed();

  TobjCont& obj_;
  TZEBTCPServer* server_;
  std::unique_ptr<Timer> commTry_;
  std::array<std::string, 4> fields_;
  bool serverMode_ = false;
  bool open_ = false;
  bool minuszEnabled_ = false;
  bool detailsShown_ = true;
  TConnectionList list_;
};
