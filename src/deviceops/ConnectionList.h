#pragma once

#include <string>
#include <vector>

class IniFile;
class TParamGrid;

// One saved connection, every field exactly as typed.
struct Tcomrec {
  std::string Host;     // IP address or host name; empty for a serial port
  std::string Port;     // serial port (COM number or device path) or TCP port
  std::string Address;  // device address
  std::string Baud;
  bool operator==(const Tcomrec&) const = default;
};

// The list's text of an entry: host and port (or COM and the port) in a 20-character
// column, then the address and the baud rate. Padding never cuts a longer text.
std::string ComrecDisplayText(const Tcomrec& rec);

// The saved connections in display-text order, with at most one selected. Nothing else
// records an entry's position: the list order is the sort order.
class TConnectionList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const Tcomrec& Item(int index) const { return items_.at(index); }
  std::string DisplayText(int index) const { return ComrecDisplayText(Item(index)); }
  // -1 when none.
  int Selected() const { return selected_; }
  const Tcomrec* SelectedItem() const { return selected_ < 0 ? nullptr : &items_[selected_]; }
  // An index outside the list clears the selection.
  void Select(int index);
  // Inserts at the entry's place in the order; the selected entry stays selected.
  int Add(Tcomrec rec);
  // Removes the selected entry; nothing is selected afterwards.
  void RemoveSelected();

 private:
  std::vector<Tcomrec> items_;
  int selected_ = -1;
};

// Sections COMLIST and COMLISTITEM0, 1, ... of the companion file. Saving erases the old
// entries first (up to COMLISTITEM255); it returns false when the file could not be
// written (the file's ErrorText says why).
bool SaveConnectionList(const TConnectionList& list, IniFile& ini);
// Adds the file's entries to those already listed, up to the first missing section or an
// IP reading "nincs több", and returns the saved selection when it names a listed entry,
// otherwise -1.
int LoadConnectionList(TConnectionList& list, IniFile& ini);

// What a save of the database's companion file reached: the list, and the layout with why
// it did not.
struct TCompanionIniSave {
  bool ListSaved = false;
  std::string LayoutError;  // empty when the layout was saved or none was given
  bool Saved() const { return ListSaved && LayoutError.empty(); }
};

// The companion file as the program and the command line save it, in this order: the
// grid's layout when one is given (the window's; the command line leaves the program its
// own), then the connection list. The layout reaches the file in one write of its own
// before the list, so a list that cannot be written leaves the layout saved; sections of
// the file that neither part writes (the EEPROM timeouts, say) stay as they are.
TCompanionIniSave SaveCompanionIni(IniFile& ini, const TParamGrid* layout, const TConnectionList& list);
