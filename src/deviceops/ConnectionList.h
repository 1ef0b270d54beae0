#pragma once

#include <string>
#include <vector>

class IniFile;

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
