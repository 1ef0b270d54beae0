/*
 * Encodes a Jet reader's output as tagged messages and takes such a byte stream apart again. Each
 * message is a tag byte, a 32-bit little-endian payload length and the payload; a record carries,
 * for each field, its kind, whole flag, 64-bit integer and length-prefixed text. ParseJetWire
 * reads through a TCursor that fails rather than reading past the end. It checks the order of
 * messages: a table list, or one table's columns followed by its records, then an error or the
 * end. The stream is marked Malformed at the first message that breaks a rule.
 */
#include "params/JetWire.h"

#include <cstdint>

namespace {

void PutU32(std::string& out, uint32_t v) {
  // Least significant byte first: 0x00000102 becomes 02 01 00 00, which TCursor::U32 reassembles
  // in the same order.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutI64(std::string& out, int64_t v) {
  const auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::string Message(TJetWireTag tag, const std::string& payload) {
  std::string out;
  // The header is five bytes: the tag, then the payload length.
  out.push_back(static_cast<char>(tag));
  PutU32(out, static_cast<uint32_t>(payload.size()));
  out += payload;
  return out;
}

// Reads from one message's payload; every read fails once the payload is short.
class TCursor {
 public:
  explicit TCursor(std::string_view bytes) : bytes_(bytes) {}
  // Each read consumes bytes only when it succeeds; a failed read leaves the cursor as it was.
  bool U8(uint8_t& v) {
    if (bytes_.size() < 1) return false;
    v = static_cast<uint8_t>(bytes_[0]);
    bytes_.remove_prefix(1);
    return true;
  }
  bool U32(uint32_t& v) {
    if (bytes_.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[i])) << (8 * i);
    bytes_.remove_prefix(4);
    return true;
  }
  bool I64(int64_t& v) {
    if (bytes_.size() < 8) return false;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[i])) << (8 * i);
    v = static_cast<int64_t>(u);
    bytes_.remove_prefix(8);
    return true;
  }
  bool Text(size_t n, std::string& v) {
    if (bytes_.size() < n) return false;
    v.assign(bytes_.data(), n);
    bytes_.remove_prefix(n);
    return true;
  }
  std::string_view Rest() const { return bytes_; }
  bool AtEnd() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// The range checks rely on jtOther and Text being the last enumerators; a value added after either
// would be rejected on the way in.
constexpr uint8_t kLastType = static_cast<uint8_t>(TJetType::jtOther);
constexpr uint8_t kLastKind = static_cast<uint8_t>(TJetValue::TKind::Text);
// A field's fixed part: kind, whole flag, integer, text length.
constexpr size_t kFieldHead = 1 + 1 + 8 + 4;

bool ParseColumn(TCursor c, TJetColumn& column) {
  uint8_t type = 0, autoNumber = 0;
  if (!c.U8(type) || !c.U8(autoNumber) || type > kLastType || autoNumber > 1) return false;
  column.Type = static_cast<TJetType>(type);
  column.AutoNumber = autoNumber != 0;
  column.Name.assign(c.Rest());
  return true;
}

bool ParseRecord(TCursor c, size_t columns, std::vector<TJetValue>& record) {
  uint32_t count = 0;
  // A record has one field per column, and the columns come first.
  if (!c.U32(count) || count != columns || count > c.Rest().size() / kFieldHead) return false;
  record.resize(count);
  for (auto& v : record) {
    uint8_t kind = 0, whole = 0;
    uint32_t length = 0;
    if (!c.U8(kind) || !c.U8(whole) || !c.I64(v.Int) || !c.U32(length) || kind > kLastKind || whole > 1 ||
        !c.Text(length, v.Text))
      return false;
    v.Kind = static_cast<TJetValue::TKind>(kind);
    v.Whole = whole != 0;
  }
  // Bytes left over after the last field make the record invalid.
  return c.AtEnd();
}

}  // namespace

std::string JetWireTable(const std::string& name) { return Message(TJetWireTag::jwTable, name); }

std::string JetWireColumn(const TJetColumn& column) {
  std::string payload;
  payload.push_back(static_cast<char>(column.Type));
  payload.push_back(column.AutoNumber ? 1 : 0);
  payload += column.Name;
  return Message(TJetWireTag::jwColumn, payload);
}

std::string JetWireRecord(const std::vector<TJetValue>& record) {
  std::string payload;
  PutU32(payload, static_cast<uint32_t>(record.size()));
  for (const auto& v : record) {
    payload.push_back(static_cast<char>(v.Kind));
    payload.push_back(v.Whole ? 1 : 0);
    PutI64(payload, v.Int);
    PutU32(payload, static_cast<uint32_t>(v.Text.size()));
    payload += v.Text;
  }
  return Message(TJetWireTag::jwRecord, payload);
}

std::string JetWireError(const std::string& text) { return Message(TJetWireTag::jwError, text); }
std::string JetWireDone() { return Message(TJetWireTag::jwDone, {}); }

TJetWireStream ParseJetWire(const std::string& bytes) {
  TJetWireStream s;
  TCursor stream(bytes);
  while (!stream.AtEnd()) {
    uint8_t tag = 0;
    uint32_t length = 0;
    std::string payload;
    // Nothing may follow the end, and an error ends the stream as well.
    if (s.Done || s.HasError || !stream.U8(tag) || !stream.U32(length) || !stream.Text(length, payload)) {
      s.Malformed = true;
      return s;
    }
    bool ok = true;
    switch (static_cast<TJetWireTag>(tag)) {
      case TJetWireTag::jwTable:
        // Table names may only come before any column or record, so one stream either lists tables
        // or carries a table's contents, never both.
        ok = s.Columns.empty() && s.Records.empty();
        s.Tables.push_back(payload);
        break;
      case TJetWireTag::jwColumn: {
        TJetColumn column;
        // Columns are accepted only while no table name and no record has arrived, so every column
        // precedes the first record.
        ok = s.Tables.empty() && s.Records.empty() && ParseColumn(TCursor(payload), column);
        s.Columns.push_back(std::move(column));
        break;
      }
      case TJetWireTag::jwRecord: {
        std::vector<TJetValue> record;
        // A record also needs at least one column; otherwise a zero-column record with a count of
        // 0 would pass ParseRecord.
        ok = ParseRecord(TCursor(payload), s.Columns.size(), record) && !s.Columns.empty();
        s.Records.push_back(std::move(record));
        break;
      }
      case TJetWireTag::jwError:
        s.HasError = true;
        s.Error = payload;
        break;
      case TJetWireTag::jwDone:
        ok = payload.empty();
        s.Done = true;
        break;
      default:
        ok = false;
    }
    if (!ok) {
      s.Malformed = true;
      return s;
    }
  }
  // If the bytes end without jwDone, both Done and Malformed stay false, so callers must check
  // Done. An empty input gives a stream with every flag false.
  return s;
}
