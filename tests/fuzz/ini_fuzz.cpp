// Arbitrary bytes as an INI file (settings, value files and layout files share the reader):
// every reading call must agree with the others, and whatever is written, deleted or
// completed must be what a fresh reader of the file then sees, with nothing else changed.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Cp1250.h"
#include "platform/CreateMissingValuesIni.h"
#include "platform/IniFile.h"

namespace {

namespace fs = std::filesystem;

using Values = std::vector<std::pair<std::string, std::string>>;

// Everything a reader sees: the sections in order, each with its keys and values in order.
struct Snapshot {
  std::vector<std::string> sections;
  std::vector<Values> values;
};

Snapshot Take(IniFile& ini) {
  Snapshot s;
  s.sections = ini.ReadSections();
  for (const std::string& name : s.sections) s.values.push_back(ini.ReadSectionValues(name));
  return s;
}

Snapshot TakeFresh(const fs::path& path) {
  IniFile fresh(path);
  return Take(fresh);
}

// Writes touch few keys per input so that large files stay fast to fuzz.
constexpr size_t kWrites = 6;

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A value reads back as written unless blanks surround it or a pair of quotes wraps it,
// which the format takes off on reading.
bool ReadsAsWritten(std::string_view v) {
  if (HasLineBreak(v)) return false;
  if (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()))) return false;
  return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

// The value of a key in a snapshot, or nullptr.
const std::string* Find(const Snapshot& s, std::string_view section, std::string_view key) {
  for (size_t i = 0; i < s.sections.size(); ++i) {
    if (!Cp1250EqualNoCase(s.sections[i], section)) continue;
    for (const auto& [k, v] : s.values[i])
      if (Cp1250EqualNoCase(k, key)) return &v;
  }
  return nullptr;
}

// Every key of `before` outside the one (section, key) reads the same in `after`, and no
// section has gone. key empty: the whole section is spared.
void CheckOthersKept(const Snapshot& before, const Snapshot& after, std::string_view section, std::string_view key) {
  for (size_t i = 0; i < before.sections.size(); ++i) {
    const bool touched = Cp1250EqualNoCase(before.sections[i], section);
    if (touched && key.empty()) continue;
    FUZZ_CHECK(std::find(after.sections.begin(), after.sections.end(), before.sections[i]) != after.sections.end());
    for (const auto& [k, v] : before.values[i]) {
      if (touched && Cp1250EqualNoCase(k, key)) continue;
      const std::string* now = Find(after, before.sections[i], k);
      FUZZ_CHECK(now && *now == v);
    }
  }
}

// The reading calls tell one story; names are unique regardless of letter case.
void CheckReading(IniFile& ini, const Snapshot& s) {
  std::set<std::string> folded;
  for (size_t i = 0; i < s.sections.size(); ++i) {
    const std::string& section = s.sections[i];
    FUZZ_CHECK(folded.insert(Cp1250Lower(section)).second);
    FUZZ_CHECK(ini.SectionExists(section));
    const std::vector<std::string> keys = ini.ReadSectionKeys(section);
    FUZZ_CHECK(keys.size() == s.values[i].size());
    std::set<std::string> foldedKeys;
    for (size_t k = 0; k < keys.size(); ++k) {
      const auto& [key, value] = s.values[i][k];
      FUZZ_CHECK(keys[k] == key);
      FUZZ_CHECK(!key.empty() && key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
      FUZZ_CHECK(foldedKeys.insert(Cp1250Lower(key)).second);
      FUZZ_CHECK(ini.KeyExists(section, key));
      FUZZ_CHECK(ini.ReadString(section, key, "\x01") == value);
      int parsed = 0;
      const int def = 0x5EED;
      FUZZ_CHECK(ini.ReadInteger(section, key, def) == (IniFile::ParseInteger(value, parsed) ? parsed : def));
    }
  }
}

// Writing every value back as read keeps the file's shape; values read the same where the
// format lets them.
void CheckWriteBack(const fs::path& path, const Snapshot& before) {
  {
    IniFile ini(path);
    ini.BeginUpdate();
    for (size_t i = 0; i < before.sections.size(); ++i)
      for (const auto& [key, value] : before.values[i]) {
        const bool storable = !HasLineBreak(before.sections[i]) && !HasLineBreak(key) && !HasLineBreak(value);
        FUZZ_CHECK(ini.WriteString(before.sections[i], key, value) == storable);
      }
    FUZZ_CHECK(ini.EndUpdate());
  }
  const Snapshot after = TakeFresh(path);
  FUZZ_CHECK(after.sections == before.sections);
  for (size_t i = 0; i < before.sections.size(); ++i) {
    FUZZ_CHECK(after.values[i].size() == before.values[i].size());
    for (size_t k = 0; k < before.values[i].size(); ++k) {
      FUZZ_CHECK(after.values[i][k].first == before.values[i][k].first);
      const std::string& value = before.values[i][k].second;
      if (ReadsAsWritten(value)) FUZZ_CHECK(after.values[i][k].second == value);
    }
  }
}

// A new key in an existing section, a key in a new section, each written straight to disk:
// the written value reads back and nothing else moves. A refused write leaves the file as
// it was.
void CheckWrites(const fs::path& path, const Snapshot& start) {
  std::vector<std::string> valuePool;
  for (const Values& vs : start.values)
    for (const auto& kv : vs) valuePool.push_back(kv.second);
  if (valuePool.empty()) valuePool.push_back("value");

  Snapshot before = start;
  for (size_t w = 0; w < kWrites; ++w) {
    const bool newSection = w >= start.sections.size();
    const std::string section = newSection ? "fuzz~section" + std::to_string(w) : start.sections[w];
    const std::string key = "fuzz~key";
    const std::string& value = valuePool[w % valuePool.size()];
    const std::string fileBefore = ReadFileBytes(path);
    bool written;
    {
      IniFile ini(path);
      written = ini.WriteString(section, key, value);
      FUZZ_CHECK(written == !(HasLineBreak(section) || HasLineBreak(value)));
    }
    if (!written) {
      FUZZ_CHECK(ReadFileBytes(path) == fileBefore);
      continue;
    }
    const Snapshot after = TakeFresh(path);
    const std::string* now = Find(after, section, key);
    FUZZ_CHECK(now != nullptr);
    if (ReadsAsWritten(value)) FUZZ_CHECK(*now == value);
    CheckOthersKept(before, after, section, key);
    before = after;
  }
}

// Deleting a key or a section takes away that and nothing else.
void CheckDeletes(const fs::path& path) {
  const Snapshot before = TakeFresh(path);
  for (size_t i = 0; i < before.sections.size() && i < kWrites; ++i) {
    if (before.values[i].empty()) continue;
    const std::string& section = before.sections[i];
    const std::string& key = before.values[i].front().first;
    {
      IniFile ini(path);
      FUZZ_CHECK(ini.DeleteKey(section, key));
      FUZZ_CHECK(!ini.KeyExists(section, key));
    }
    const Snapshot after = TakeFresh(path);
    FUZZ_CHECK(Find(after, section, key) == nullptr);
    CheckOthersKept(before, after, section, key);
    break;
  }
  if (before.sections.empty()) return;
  const std::string& section = before.sections.back();
  const Snapshot kept = TakeFresh(path);
  {
    IniFile ini(path);
    FUZZ_CHECK(ini.EraseSection(section));
    FUZZ_CHECK(!ini.SectionExists(section));
  }
  const Snapshot after = TakeFresh(path);
  FUZZ_CHECK(after.sections.size() + 1 == kept.sections.size());
  CheckOthersKept(kept, after, section, "");
}

// The settings reader completes the file: after reading an integer, the file holds exactly
// that integer for the key, and a missing text is stored so that the next start reads the
// same.
void CheckSettings(const fs::path& path) {
  const Snapshot before = TakeFresh(path);
  const int def = -7;
  TCreateMissingValuesIni settings(path);
  std::vector<std::pair<std::string, std::string>> keys;
  for (size_t i = 0; i < before.sections.size(); ++i)
    for (const auto& kv : before.values[i])
      if (keys.size() < kWrites) keys.emplace_back(before.sections[i], kv.first);
  for (const auto& [section, key] : keys) {
    const int got = settings.ReadInteger(section, key, def);
    // A value that is no integer is replaced, unless the names cannot be written.
    if (got == def && (HasLineBreak(section) || HasLineBreak(key))) continue;
    int stored = 0;
    FUZZ_CHECK(IniFile::ParseInteger(IniFile(path).ReadString(section, key, ""), stored));
    FUZZ_CHECK(stored == got);
  }

  // A default with line breaks, from the file's own text.
  const std::string section = before.sections.empty() ? "S" : before.sections.front();
  std::string def2 = before.values.empty() || before.values.front().empty() ? "a" : before.values.front().front().second;
  def2 = def2 + "\r\n" + def2 + "\n" + def2 + "\r" + def2;
  if (Find(before, section, "fuzz~missing")) return;
  const std::string got = settings.ReadString(section, "fuzz~missing", def2);
  if (HasLineBreak(section)) return;
  FUZZ_CHECK(IniFile(path).KeyExists(section, "fuzz~missing"));
  if (def2.find('_') == std::string::npos && ReadsAsWritten(EscapeLineBreaks(def2))) {
    FUZZ_CHECK(got == def2);
    FUZZ_CHECK(TCreateMissingValuesIni(path).ReadString(section, "fuzz~missing", "") == def2);
  }
}

// Line breaks survive the escaping whenever the text holds no escape of its own.
void CheckEscaping(std::string_view input) {
  std::string text(input);
  std::replace(text.begin(), text.end(), '_', '-');
  const std::string escaped = EscapeLineBreaks(text);
  FUZZ_CHECK(!HasLineBreak(escaped));
  FUZZ_CHECK(UnescapeLineBreaks(escaped) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::Input(data, size);
  const fs::path path = fuzz::ScratchFile("fuzz.ini", input);
  {
    IniFile ini(path);
    const Snapshot s = Take(ini);
    CheckReading(ini, s);
    CheckWriteBack(path, s);
  }
  fuzz::ScratchFile("fuzz.ini", input);
  CheckWrites(path, TakeFresh(path));
  CheckDeletes(path);
  CheckSettings(path);
  CheckEscaping(input);
  return 0;
}
