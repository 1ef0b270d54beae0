/*
 * Keeps an INI file in memory as sections of raw lines, so comments, spacing and a UTF-8 mark are
 * written back as read. Each call first runs Sync, which parses the file again when its existence,
 * size or time differs from the stamp last seen. Each change goes to disk through Commit, which
 * writes the whole document with ReplaceFile. Between BeginUpdate and the matching EndUpdate, Sync
 * keeps the loaded copy and Commit only marks it dirty, so the changes are written once. Section
 * and key names match without regard to code page 1250 letter case, and the first of any
 * duplicates is used.
 */
#include "platform/IniFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "platform/Cp1250.h"
#include "platform/SafeFile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims only blanks and tabs; Parse has already removed the line-ending CR.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsBlankLine(std::string_view line) { return Trim(line).empty(); }

char FirstNonBlank(std::string_view line) {
  line = Trim(line);
  return line.empty() ? '\0' : line.front();
}

// Text after the first ']' is ignored, so "[Main] ; note" gives "Main"; a line like "[Main" is not
// a header and stays in the current section.
bool ParseHeader(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return false;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

// A key line: a '=' after a non-empty key, and not a comment or a would-be header.
bool ParseKeyLine(std::string_view line, std::string_view& key, size_t& equals) {
  const char first = FirstNonBlank(line);
  // Lines starting with ';' or '[' are never key lines, so "[x=1" and ";a=1" are skipped.
  if (first == ';' || first == '[') return false;
  // The first '=' splits the line, so "a=b=c" has key "a" and value "b=c".
  equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  return !key.empty();
}

std::string ValueOf(std::string_view line, size_t equals) {
  std::string_view v = Trim(line.substr(equals + 1));
  // Removes one pair of matching quotes: "\"x\"" gives x, while 'x" is kept as it stands.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

struct Stamp {
  bool exists = false;
  bool regular = false;
  uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const Stamp&) const = default;
};

// Returns false when the file's state cannot be found out (other than its absence).
bool StampOf(const fs::path& path, Stamp& stamp) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  stamp = Stamp{};
  // A missing file is no error: the stamp says it does not exist and the call succeeds.
  if (ec && ec != std::errc::no_such_file_or_directory) return false;
  if (!fs::exists(st)) return true;
  stamp.exists = true;
  stamp.regular = fs::is_regular_file(st);
  stamp.size = fs::file_size(path, ec);
  // An unknown size is stored as UINTMAX_MAX, so the stamp can still be built and compared.
  if (ec) stamp.size = UINTMAX_MAX;
  stamp.time = fs::last_write_time(path, ec);
  return true;
}

std::string ErrnoText() { return std::strerror(errno); }

bool ReadWholeFile(const fs::path& path, const Stamp& stamp, std::string& text, std::string& error) {
  // A folder or other non-regular entry at the path is reported instead of being read.
  if (!stamp.regular) {
    error = "not a file: " + path.string();
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path.string() + ": " + ErrnoText();
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  // tellg gives -1 on failure; the size then counts as zero.
  text.resize(size > 0 ? static_cast<size_t>(size) : 0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short or failed read is an error, so a partial text is never parsed.
  if (in.bad() || in.gcount() != static_cast<std::streamsize>(text.size())) {
    error = "cannot read " + path.string();
    return false;
  }
  return true;
}

}  // namespace

struct Section {
  std::string name;
  bool named = false;
  // A named section's first line is its header.
  std::vector<std::string> lines;
  // Folded key -> line of its first occurrence; built on demand.
  std::unordered_map<std::string, size_t> keys;
  // False makes the next Keys call rebuild the index from the lines.
  bool keysIndexed = false;

  const std::unordered_map<std::string, size_t>& Keys() {
    if (!keysIndexed) {
      keys.clear();
      for (size_t i = named ? 1 : 0; i < lines.size(); ++i) {
        std::string_view key;
        size_t equals;
        // emplace keeps the first line of a duplicate key, which is the one reads return.
        if (ParseKeyLine(lines[i], key, equals)) keys.emplace(Cp1250Lower(key), i);
      }
      keysIndexed = true;
    }
    return keys;
  }

  // A line of the given key, or npos.
  size_t FindKey(std::string_view key) {
    const auto& k = Keys();
    const auto it = k.find(Cp1250Lower(key));
    return it == k.end() ? std::string::npos : it->second;
  }

  // New keys go after the last non-blank line, so that blank lines separating this section
  // from the next stay at its end.
  size_t InsertPosition() const {
    size_t pos = lines.size();
    while (pos > 1 && IsBlankLine(lines[pos - 1])) --pos;
    return pos;
  }
};

struct IniFile::Document {
  // sections[0] holds the lines before the first header.
  std::vector<Section> sections;
  // Only sections from index 1 are named, so sections[0] can never be found by name.
  std::unordered_map<std::string, size_t> index;  // folded name -> first section of it
  // A UTF-8 byte-order mark in front of the first line: not part of that line, and kept.
  std::string mark;
  // False makes the next Sync read the file whatever its stamp.
  bool loaded = false;
  // False after a read error; reads then give their defaults until the stamp changes.
  bool readable = true;
  Stamp stamp;

  void Parse(std::string_view text) {
    sections.clear();
    sections.emplace_back();
    mark.clear();
    if (text.starts_with(kUtf8Mark)) {
      mark = kUtf8Mark;
      text.remove_prefix(mark.size());
    }
    // Lines end in LF or CR LF; a file with no LF at all but CRs ends its lines in CR alone
    // (as old Mac editors save), rather than being one long line whose keys nobody finds.
    const char eol = text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos ? '\r' : '\n';
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(eol, start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string_view name;
      // A header line opens a new section and becomes its first line.
      if (ParseHeader(line, name)) {
        sections.emplace_back();
        sections.back().name = std::string(name);
        sections.back().named = true;
      }
      sections.back().lines.emplace_back(line);
      // The loop ends at the text's size, so a final line break adds no empty line.
      start = end + 1;
    }
    Reindex();
  }

  void Reindex() {
    index.clear();
    for (size_t i = 1; i < sections.size(); ++i) index.emplace(Cp1250Lower(sections[i].name), i);
  }

  Section* Find(std::string_view name) {
    const auto it = index.find(Cp1250Lower(name));
    return it == index.end() ? nullptr : &sections[it->second];
  }

  Section& Append(std::string_view name) {
    // One blank line between the previous content and the new section.
    Section& last = sections.back();
    // Adds a blank separator line unless the previous content already ends in one.
    if (!last.lines.empty() && !IsBlankLine(last.lines.back())) last.lines.emplace_back();
    Section& s = sections.emplace_back();
    s.name = std::string(name);
    s.named = true;
    s.lines.push_back("[" + s.name + "]");
    index.emplace(Cp1250Lower(name), sections.size() - 1);
    return s;
  }

  std::string Serialize() const {
    // Each line is written with CR LF, so a file that used LF or CR alone changes to CR LF on its
    // first write.
    std::string out = mark;
    for (const Section& s : sections)
      for (const std::string& line : s.lines) out.append(line).append("\r\n");
    return out;
  }
};

IniFile::IniFile(fs::path path) : path_(std::move(path)), doc_(std::make_unique<Document>()) {}

IniFile::~IniFile() {
  // Pending changes of an unfinished update are written whatever its depth; the result of that
  // write is discarded.
  if (updateDepth_ > 0) {
    updateDepth_ = 1;
    EndUpdate();
  }
}

bool IniFile::Fail(std::string text) {
  error_ = std::move(text);
  return false;
}

bool IniFile::Sync() {
  Document& d = *doc_;
  // During an update the loaded copy is used as it is: changes on disk are not read, and pending
  // changes are not overwritten.
  if (d.loaded && updateDepth_ > 0) return d.readable;
  Stamp now;
  if (!StampOf(path_, now)) {
    // When the file cannot be examined, the document is emptied and stays not loaded, so the next
    // call tries again.
    d = Document{};
    d.readable = false;
    d.Parse("");
    return Fail("cannot examine " + path_.string());
  }
  // An unchanged stamp means the parsed copy is current.
  if (d.loaded && now == d.stamp) return d.readable;
  d = Document{};
  d.loaded = true;
  d.stamp = now;
  // A missing file reads as an empty document and counts as success.
  if (!now.exists) {
    d.Parse("");
    return true;
  }
  std::string text;
  // A read error is kept with the new stamp: later calls fail without reading again until the file
  // changes.
  if (!ReadWholeFile(path_, now, text, error_)) {
    d.readable = false;
    d.Parse("");
    return false;
  }
  d.Parse(text);
  return true;
}

bool IniFile::Commit() {
  if (updateDepth_ > 0) {
    // Inside an update a change is only noted; EndUpdate writes it.
    dirty_ = true;
    return true;
  }
  dirty_ = false;
  const std::string text = doc_->Serialize();

  std::string why;
  if (!ReplaceFile(path_, text, why, links_)) {
    // The memory copy no longer matches the disk: read the file again next time.
    doc_->loaded = false;
    return Fail(why);
  }
  // Takes the stamp of the file just written, so the next Sync does not parse our own write again.
  StampOf(path_, doc_->stamp);
  return true;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  if (!Sync()) return std::string(def);
  Section* s = doc_->Find(Trim(section));
  if (!s) return std::string(def);
  const size_t line = s->FindKey(Trim(key));
  if (line == std::string::npos) return std::string(def);
  std::string_view k;
  size_t equals;
  // The result can be ignored because FindKey only indexes lines that ParseKeyLine accepted.
  ParseKeyLine(s->lines[line], k, equals);
  return ValueOf(s->lines[line], equals);
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  // A line break or ']' in the name would give a header that reads back as a different name.
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos)
    return Fail("section name not storable: " + std::string(section));
  // Refuses keys that ParseKeyLine would not read back as the same key.
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
      key.front() == ';')
    return Fail("key name not storable: " + std::string(key));
  if (HasLineBreak(value)) return Fail("value holds a line break: " + std::string(key));
  // Sync runs only after the names and value pass, so a refused write never touches the file.
  if (!Sync()) return false;

  const std::string newLine = std::string(key) + "=" + std::string(value);
  Section* s = doc_->Find(section);
  if (!s) {
    // An unknown section is appended at the end with the key as its first entry.
    doc_->Append(section).lines.push_back(newLine);
    return Commit();
  }
  const size_t line = s->FindKey(key);
  if (line == std::string::npos) {
    const size_t pos = s->InsertPosition();
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(pos), newLine);
    // Only blank lines follow the insertion point, so indexed key lines keep their places.
    if (s->keysIndexed) s->keys.emplace(Cp1250Lower(key), pos);
    return Commit();
  }
  std::string& existing = s->lines[line];
  std::string_view k;
  size_t equals;
  ParseKeyLine(existing, k, equals);
  // The key keeps the spelling and spacing the file gave it.
  std::string updated = existing.substr(0, equals + 1) + std::string(value);
  // An unchanged line causes no write.
  if (updated == existing) return true;
  existing = std::move(updated);
  return Commit();
}

bool IniFile::ParseInteger(std::string_view text, int& value) {
  // from_chars does not accept '+', so one leading '+' is dropped; "+5" gives 5, while "+-5" is
  // refused.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  int parsed = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be one number in int's range: an empty text, trailing characters or
  // overflow give false and leave value unchanged.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return false;
  value = parsed;
  return true;
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) {
  int value;
  // The default goes in as text, so a missing key parses back to def; a value that is not a number
  // also gives def.
  return ParseInteger(ReadString(section, key, std::to_string(def)), value) ? value : def;
}

bool IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  return WriteString(section, key, std::to_string(value));
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) {
  // Only 1 reads as true: "2" is false, and a value that is not a number gives the default.
  return ReadInteger(section, key, def ? 1 : 0) == 1;
}

bool IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) {
  return Sync() && doc_->Find(Trim(section)) != nullptr;
}

bool IniFile::KeyExists(std::string_view section, std::string_view key) {
  if (!Sync()) return false;
  Section* s = doc_->Find(Trim(section));
  return s && s->FindKey(Trim(key)) != std::string::npos;
}

std::vector<std::string> IniFile::ReadSections() {
  std::vector<std::string> names;
  if (!Sync()) return names;
  const Document& d = *doc_;
  for (size_t i = 1; i < d.sections.size(); ++i)
    if (d.index.at(Cp1250Lower(d.sections[i].name)) == i) names.push_back(d.sections[i].name);
  return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSectionValues(std::string_view section) {
  std::vector<std::pair<std::string, std::string>> values;
  if (!Sync()) return values;
  Section* s = doc_->Find(Trim(section));
  if (!s) return values;
  const auto& keys = s->Keys();
  // Starts at 1 to skip the header; the index check returns only the first line of a duplicate
  // key.
  for (size_t i = 1; i < s->lines.size(); ++i) {
    std::string_view key;
    size_t equals;
    if (ParseKeyLine(s->lines[i], key, equals) && keys.at(Cp1250Lower(key)) == i)
      values.emplace_back(std::string(key), ValueOf(s->lines[i], equals));
  }
  return values;
}

std::vector<std::string> IniFile::ReadSectionKeys(std::string_view section) {
  std::vector<std::string> keys;
  for (auto& [key, value] : ReadSectionValues(section)) keys.push_back(std::move(key));
  return keys;
}

bool IniFile::EraseSection(std::string_view section) {
  if (!Sync()) return false;
  const std::string folded = Cp1250Lower(Trim(section));
  auto& sections = doc_->sections;
  const size_t before = sections.size();
  // Removes every section of that name, duplicates included; the unnamed sections[0] is never
  // removed.
  std::erase_if(sections, [&](const Section& s) { return s.named && Cp1250Lower(s.name) == folded; });
  // When nothing was removed there is no write.
  if (sections.size() == before) return true;
  doc_->Reindex();
  return Commit();
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (!Sync()) return false;
  Section* s = doc_->Find(Trim(section));
  if (!s || s->FindKey(Trim(key)) == std::string::npos) return true;
  const std::string folded = Cp1250Lower(Trim(key));
  // Removes every line of that key in this section, duplicates included.
  std::erase_if(s->lines, [&](const std::string& line) {
    std::string_view k;
    size_t equals;
    return ParseKeyLine(line, k, equals) && Cp1250Lower(k) == folded;  // never the header
  });
  // Lines have moved, so the key index is rebuilt on next use.
  s->keysIndexed = false;
  return Commit();
}

void IniFile::BeginUpdate() {
  // Only the outermost BeginUpdate clears the dirty mark and loads the file, so the changes apply
  // to its current content.
  if (updateDepth_++ == 0) {
    dirty_ = false;
    Sync();
  }
}

bool IniFile::EndUpdate() {
  // An inner EndUpdate only lowers the depth; one without a matching BeginUpdate does nothing.
  if (updateDepth_ == 0 || --updateDepth_ > 0) return true;
  // The file is written only when a change happened during the update.
  return dirty_ ? Commit() : true;
}
