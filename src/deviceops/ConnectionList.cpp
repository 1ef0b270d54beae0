/*
 * Keeps the saved connections sorted by their display text and stores them in the companion INI
 * file. Add finds each entry's place with a case-insensitive upper bound and moves the selection
 * index so it follows its entry. SaveConnectionList erases a fixed range of item sections, then
 * writes the selection and one section per entry. LoadConnectionList reads sections until one is
 * missing. SaveCompanionIni writes the grid layout in its own update before the list.
 */
#include "deviceops/ConnectionList.h"

#include <algorithm>

#include "files/GridLayout.h"
#include "params/ByteText.h"
#include "platform/Cp1250.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kListSection = "COMLIST";
constexpr const char* kSelectedKey = "SELECTEDITEM";
constexpr int kErasedSections = 256;

std::string ItemSection(int n) { return "COMLISTITEM" + std::to_string(n); }

// The list sorts like a sorted combo box: letter case does not count.
bool DisplayBefore(const std::string& a, const std::string& b) { return Cp1250Lower(a) < Cp1250Lower(b); }

}  // namespace

std::string ComrecDisplayText(const Tcomrec& rec) {
  // Example: Host empty, Port "3", Address "5", Baud "9600" gives "COM3" padded to 20 characters,
  // then " ZEB   5 Baud 9600".
  std::string text = rec.Host.empty() ? PadRight("COM" + rec.Port, 20, ' ')
                                      : PadRight(PadRight(rec.Host, 15, ' ') + ":" + rec.Port, 20, ' ');
  return text + " ZEB " + PadLeft(rec.Address, 3, ' ') + " Baud " + rec.Baud;
}

void TConnectionList::Select(int index) { selected_ = index >= 0 && index < Count() ? index : -1; }

int TConnectionList::Add(Tcomrec rec) {
  const std::string text = ComrecDisplayText(rec);
  // After the entries of the same text, so that equal texts keep the order they came in.
  const auto at = std::upper_bound(items_.begin(), items_.end(), text, [](const std::string& t, const Tcomrec& item) {
    return DisplayBefore(t, ComrecDisplayText(item));
  });
  const int index = static_cast<int>(at - items_.begin());
  items_.insert(at, std::move(rec));
  // A selection at or after the insertion point moves down one, e.g. selected 2 with an insert at
  // 1 becomes 3.
  if (selected_ >= index) ++selected_;
  return index;
}

void TConnectionList::RemoveSelected() {
  if (selected_ < 0) return;
  items_.erase(items_.begin() + selected_);
  selected_ = -1;
}

bool SaveConnectionList(const TConnectionList& list, IniFile& ini) {
  ini.BeginUpdate();
  // Erasing and writing happen inside one BeginUpdate/EndUpdate, and EndUpdate's result is what
  // the save returns.
  for (int n = 0; n < kErasedSections; ++n) ini.EraseSection(ItemSection(n));
  ini.WriteInteger(kListSection, kSelectedKey, list.Selected());
  for (int n = 0; n < list.Count(); ++n) {
    const Tcomrec& rec = list.Item(n);
    const std::string section = ItemSection(n);
    ini.WriteString(section, "IP", rec.Host);
    ini.WriteString(section, "PORT", rec.Port);
    ini.WriteString(section, "ADDR", rec.Address);
    ini.WriteString(section, "BAUD", rec.Baud);
  }
  return ini.EndUpdate();
}

int LoadConnectionList(TConnectionList& list, IniFile& ini) {
  const std::string end = Hu("nincs több");
  for (int n = 0;; ++n) {
    const std::string section = ItemSection(n);
    // A missing IP key returns the sentinel and ends the loop; an IP stored as that same text ends
    // it too.
    if (ini.ReadString(section, "IP", end) == end) break;
    list.Add({ini.ReadString(section, "IP", ""), ini.ReadString(section, "PORT", "1"),
              ini.ReadString(section, "ADDR", "1"), ini.ReadString(section, "BAUD", "115200")});
  }
  const int selected = ini.ReadInteger(kListSection, kSelectedKey, -1);
  // A saved index outside the list, including -1, gives -1.
  return selected >= 0 && selected < list.Count() ? selected : -1;
}

TCompanionIniSave SaveCompanionIni(IniFile& ini, const TParamGrid* layout, const TConnectionList& list) {
  TCompanionIniSave result;
  if (layout != nullptr) {
    // One write for the whole layout, not one per key.
    ini.BeginUpdate();
    const bool written = WriteGridLayout(*layout, ini);
    // The error is recorded when either the layout writing or the flush fails; the list is still
    // saved afterwards.
    if (!ini.EndUpdate() || !written) result.LayoutError = ini.ErrorText();
  }
  result.ListSaved = SaveConnectionList(list, ini);
  return result;
}
