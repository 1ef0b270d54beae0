// The fleet store in one SQLite file. Texts of the core are code page 1250 and kept as
// blobs, byte for byte.

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "fleet/FleetStore.h"

namespace {

// One definition row per key, one device row per address, changed rows per device in insertion
// order, at most one snapshot per address and kind, and the journal numbered by id. IF NOT EXISTS
// lets the schema run again over an existing store without touching its tables.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS definition(key TEXT PRIMARY KEY, value BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS device(address INTEGER PRIMARY KEY, state TEXT NOT NULL, step TEXT NOT NULL,"
    " remote_host TEXT NOT NULL DEFAULT '', remote_port INTEGER NOT NULL DEFAULT 0, started INTEGER NOT NULL DEFAULT 0,"
    " ended INTEGER NOT NULL DEFAULT 0, written INTEGER NOT NULL DEFAULT 0, verified TEXT NOT NULL DEFAULT '',"
    " error_code INTEGER NOT NULL DEFAULT 0, message BLOB NOT NULL DEFAULT x'');"
    "CREATE TABLE IF NOT EXISTS changed(address INTEGER NOT NULL, cim INTEGER NOT NULL, meret INTEGER NOT NULL,"
    " leiras BLOB NOT NULL, before BLOB NOT NULL, after BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS changed_address ON changed(address);"
    "CREATE TABLE IF NOT EXISTS snapshot(address INTEGER NOT NULL, kind TEXT NOT NULL, bytes BLOB NOT NULL,"
    " PRIMARY KEY(address, kind));"
    "CREATE TABLE IF NOT EXISTS journal(id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL,"
    " address INTEGER NOT NULL, text BLOB NOT NULL);";

// The empty text is the verified column's default and means not asked; any unknown text also reads
// back as not asked.
const char* VerifiedName(TVerified v) { return v == TVerified::vYes ? "yes" : v == TVerified::vNo ? "no" : ""; }
TVerified VerifiedOf(const std::string& s) {
  return s == "yes" ? TVerified::vYes : s == "no" ? TVerified::vNo : TVerified::vNotAsked;
}

const char* KindName(TSnapshotKind k) { return k == TSnapshotKind::skBefore ? "before" : "after"; }

// An unknown step name falls back to fsConnect.
TFleetStep StepOf(const std::string& s) {
  for (int i = 0; i <= static_cast<int>(TFleetStep::fsEnd); ++i)
    if (s == FleetStepName(static_cast<TFleetStep>(i))) return static_cast<TFleetStep>(i);
  return TFleetStep::fsConnect;
}

// Owns one prepared statement, finalised on destruction. A failed prepare leaves s_ null and Step
// then reports SQLITE_ERROR, so callers see the failure where they check the step. Binders take
// SQLite's 1-based indexes and return *this so binds chain.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~TStatement() { sqlite3_finalize(s_); }
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  bool Ok() const { return s_ != nullptr; }
  TStatement& Int(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  TStatement& Text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as a to_string result may
    // go right after the bind. Text binds serve names and keys; blobs carry code page 1250 texts
    // byte for byte.
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Blob(int i, const std::string& v) {
    sqlite3_bind_blob(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return s_ ? sqlite3_step(s_) : SQLITE_ERROR; }
  int64_t ColInt(int i) const { return sqlite3_column_int64(s_, i); }
  // Reads text and blob columns alike; a null pointer, as for NULL or an empty blob, gives an
  // empty string.
  std::string ColBytes(int i) const {
    const void* p = sqlite3_column_blob(s_, i);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s_, i))) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// Flattens the definition into keyed texts: booleans as 0 or 1, enums by number, addresses joined
// by commas ({5, 7} gives "5,7"), sets as one "cim=text" line each, the image as its raw bytes.
std::map<std::string, std::string> DefinitionRows(const TFleetDefinition& d) {
  std::map<std::string, std::string> m;
  const auto num = [](int64_t v) { return std::to_string(v); };
  m["targets.all"] = num(d.Targets.AllConnecting);
  std::string list;
  for (uint32_t a : d.Targets.Addresses) list += (list.empty() ? "" : ",") + std::to_string(a);
  m["targets.list"] = list;
  m["change.kind"] = num(static_cast<int>(d.Change.Kind));
  m["change.values"] = d.Change.ValuesPath;
  m["change.image"] = d.Change.Image;
  std::string sets;
  for (const TSetValue& s : d.Change.Sets) sets += std::to_string(s.Cim) + "=" + s.Text + "\n";
  m["change.sets"] = sets;
  const TFleetOptions& o = d.Options;
  m["options.arm_eeprom"] = num(o.Device.Settings.ArmEeprom);
  m["options.preserve_address"] = num(o.Device.Settings.PreserveAddress);
  m["options.address_not_editable"] = num(o.Device.Settings.AddressNotEditable);
  m["options.segment_size"] = num(o.Device.Settings.SegmentSize);
  m["options.verify"] = num(o.Device.Settings.VerifyAfterWrite);
  m["options.read_timeout"] = num(o.Device.Timeouts.ReadEeprom);
  m["options.write_timeout"] = num(o.Device.Timeouts.WriteEeprom);
  m["options.repeat"] = num(o.Device.Timeouts.Repeat);
  m["options.long_timeouts"] = num(o.Device.LongTimeouts);
  m["options.only_different"] = num(o.OnlyDifferent);
  m["options.group_size"] = num(o.GroupSize);
  m["options.max_failed"] = num(o.MaxFailed);
  m["options.parallel"] = num(o.Parallel);
  m["options.timeout"] = num(o.TimeoutMs);
  m["database"] = d.Database;
  return m;
}

// The map is taken by value because operator[] inserts missing keys; a missing or unparsable
// number reads as 0.
TFleetDefinition DefinitionOf(std::map<std::string, std::string> m) {
  const auto num = [&](const char* k) -> int64_t {
    try {
      return std::stoll(m[k]);
    } catch (...) {
      return 0;
    }
  };
  TFleetDefinition d;
  d.Targets.AllConnecting = num("targets.all") != 0;
  std::stringstream list(m["targets.list"]);
  // An empty list yields no item, so a store of AllConnecting targets reads back with no
  // addresses.
  for (std::string item; std::getline(list, item, ',');) d.Targets.Addresses.push_back(static_cast<uint32_t>(std::stoull(item)));
  d.Change.Kind = static_cast<TChangeKind>(num("change.kind"));
  d.Change.ValuesPath = m["change.values"];
  d.Change.Image = m["change.image"];
  std::stringstream sets(m["change.sets"]);
  for (std::string line; std::getline(sets, line);) {
    const size_t eq = line.find('=');
    // Split at the first '=', so the value text may itself hold '='; a line without one is
    // skipped.
    if (eq != std::string::npos) d.Change.Sets.push_back({std::stoll(line.substr(0, eq)), line.substr(eq + 1)});
  }
  TFleetOptions& o = d.Options;
  o.Device.Settings.ArmEeprom = num("options.arm_eeprom") != 0;
  o.Device.Settings.PreserveAddress = num("options.preserve_address") != 0;
  o.Device.Settings.AddressNotEditable = num("options.address_not_editable") != 0;
  o.Device.Settings.SegmentSize = static_cast<int>(num("options.segment_size"));
  o.Device.Settings.VerifyAfterWrite = num("options.verify") != 0;
  o.Device.Timeouts.ReadEeprom = static_cast<int>(num("options.read_timeout"));
  o.Device.Timeouts.WriteEeprom = static_cast<int>(num("options.write_timeout"));
  o.Device.Timeouts.Repeat = static_cast<int>(num("options.repeat"));
  o.Device.LongTimeouts = num("options.long_timeouts") != 0;
  // A store from before the choice existed wrote only what differed.
  o.OnlyDifferent = m.count("options.only_different") == 0 || num("options.only_different") != 0;
  o.GroupSize = static_cast<int>(num("options.group_size"));
  o.MaxFailed = static_cast<int>(num("options.max_failed"));
  o.Parallel = static_cast<int>(num("options.parallel"));
  o.TimeoutMs = num("options.timeout");
  d.Database = m["database"];
  return d;
}

class TSqliteFleetStore final : public TFleetStore {
 public:
  explicit TSqliteFleetStore(sqlite3* db) : db_(db) {}
  ~TSqliteFleetStore() override { sqlite3_close(db_); }

  // A new store's empty table and a failed read both give none; only the failure sets LastError.
  std::optional<TFleetDefinition> Definition() override {
    TStatement s(db_, "SELECT key, value FROM definition");
    std::map<std::string, std::string> m;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) m[s.ColBytes(0)] = s.ColBytes(1);
    if (rc != SQLITE_DONE) return Failed(), std::nullopt;
    if (m.empty()) return std::nullopt;
    return DefinitionOf(std::move(m));
  }

  // One transaction. INSERT OR REPLACE rewrites each definition key, and INSERT OR IGNORE adds a
  // pending record only for addresses not yet stored, so a device recorded by an earlier run keeps
  // its state.
  bool Begin(const TFleetDefinition& d) override {
    return Transaction([&] {
      for (const auto& [key, value] : DefinitionRows(d)) {
        TStatement s(db_, "INSERT OR REPLACE INTO definition(key, value) VALUES(?, ?)");
        if (s.Text(1, key).Blob(2, value).Step() != SQLITE_DONE) return false;
      }
      for (uint32_t a : d.Targets.Addresses) {
        TStatement s(db_, "INSERT OR IGNORE INTO device(address, state, step) VALUES(?, 'pending', 'connect')");
        if (s.Int(1, a).Step() != SQLITE_DONE) return false;
      }
      return true;
    });
  }

  // Devices come sorted by address and changed rows by address and rowid, so one forward-moving
  // index pairs them and each device's parameters keep WriteDevice's insertion order. An unknown
  // state name reads as pending.
  std::vector<TFleetDevice> Devices() override {
    std::vector<TFleetDevice> out;
    TStatement s(db_,
                 "SELECT address, state, step, remote_host, remote_port, started, ended, written, verified, error_code,"
                 " message FROM device ORDER BY address");
    while (s.Step() == SQLITE_ROW) {
      TFleetDevice d;
      d.Address = static_cast<uint32_t>(s.ColInt(0));
      d.State = FleetStateOf(s.ColBytes(1)).value_or(TFleetState::fsPending);
      d.Step = StepOf(s.ColBytes(2));
      d.RemoteHost = s.ColBytes(3);
      d.RemotePort = static_cast<int>(s.ColInt(4));
      d.Started = s.ColInt(5);
      d.Ended = s.ColInt(6);
      d.Written = static_cast<int>(s.ColInt(7));
      d.Verified = VerifiedOf(s.ColBytes(8));
      d.ErrorCode = static_cast<int>(s.ColInt(9));
      d.Message = s.ColBytes(10);
      out.push_back(std::move(d));
    }
    TStatement c(db_, "SELECT address, cim, meret, leiras, before, after FROM changed ORDER BY address, rowid");
    size_t i = 0;
    while (c.Step() == SQLITE_ROW) {
      const uint32_t a = static_cast<uint32_t>(c.ColInt(0));
      while (i < out.size() && out[i].Address < a) ++i;
      if (i == out.size()) break;
      if (out[i].Address == a)
        out[i].Changed.push_back({c.ColInt(1), c.ColInt(2), c.ColBytes(3), c.ColBytes(4), c.ColBytes(5)});
    }
    return out;
  }

  // The transaction keeps the device row and its changed rows replaced together.
  bool SaveDevice(const TFleetDevice& d) override {
    return Transaction([&] { return WriteDevice(d); });
  }

  // The record and the snapshot commit together or roll back together; the snapshot replaces an
  // earlier one of the same address and kind, the table's primary key.
  bool SaveDeviceWithSnapshot(const TFleetDevice& d, TSnapshotKind kind, const std::string& bytes) override {
    return Transaction([&] {
      TStatement s(db_, "INSERT OR REPLACE INTO snapshot(address, kind, bytes) VALUES(?, ?, ?)");
      return WriteDevice(d) && s.Int(1, d.Address).Text(2, KindName(kind)).Blob(3, bytes).Step() == SQLITE_DONE;
    });
  }

  // No row and a failed step both give none, and neither sets LastError.
  std::optional<std::string> Snapshot(uint32_t address, TSnapshotKind kind) override {
    TStatement s(db_, "SELECT bytes FROM snapshot WHERE address = ? AND kind = ?");
    if (s.Int(1, address).Text(2, KindName(kind)).Step() != SQLITE_ROW) return std::nullopt;
    return s.ColBytes(0);
  }

  // A single INSERT outside Transaction, committed by SQLite's own implicit transaction.
  bool Journal(const TJournalEntry& e) override {
    TStatement s(db_, "INSERT INTO journal(at, address, text) VALUES(?, ?, ?)");
    if (s.Int(1, e.At).Int(2, e.Address).Blob(3, e.Text).Step() == SQLITE_DONE) return true;
    return Failed(), false;
  }

  std::vector<TJournalEntry> JournalEntries() override {
    std::vector<TJournalEntry> out;
    TStatement s(db_, "SELECT at, address, text FROM journal ORDER BY id");
    while (s.Step() == SQLITE_ROW) out.push_back({s.ColInt(0), static_cast<uint32_t>(s.ColInt(1)), s.ColBytes(2)});
    return out;
  }

  std::string LastError() const override { return error_; }

 private:
  // Replaces the device row, then deletes every changed row of the address and inserts the
  // record's list, so the stored list equals Changed exactly. It needs a surrounding transaction:
  // a failure halfway would otherwise leave part of the changed rows.
  bool WriteDevice(const TFleetDevice& d) {
    TStatement s(db_,
                 "INSERT OR REPLACE INTO device(address, state, step, remote_host, remote_port, started, ended, written,"
                 " verified, error_code, message) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    s.Int(1, d.Address).Text(2, FleetStateName(d.State)).Text(3, FleetStepName(d.Step)).Text(4, d.RemoteHost);
    s.Int(5, d.RemotePort).Int(6, d.Started).Int(7, d.Ended).Int(8, d.Written).Text(9, VerifiedName(d.Verified));
    s.Int(10, d.ErrorCode).Blob(11, d.Message);
    if (s.Step() != SQLITE_DONE) return false;
    TStatement del(db_, "DELETE FROM changed WHERE address = ?");
    if (del.Int(1, d.Address).Step() != SQLITE_DONE) return false;
    for (const TChangedParam& c : d.Changed) {
      TStatement ins(db_, "INSERT INTO changed(address, cim, meret, leiras, before, after) VALUES(?, ?, ?, ?, ?, ?)");
      ins.Int(1, d.Address).Int(2, c.Cim).Int(3, c.Meret).Blob(4, c.Leiras).Blob(5, c.Before).Blob(6, c.After);
      if (ins.Step() != SQLITE_DONE) return false;
    }
    return true;
  }

  // BEGIN IMMEDIATE takes the write lock before the body, so a busy store fails, after the busy
  // timeout, before any statement runs. Failed() runs before ROLLBACK so the message is the
  // failing statement's, not the rollback's; a failed COMMIT is rolled back the same way.
  template <typename F>
  bool Transaction(F&& body) {
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return Failed(), false;
    if (!body()) {
      Failed();
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
      Failed();
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
    return true;
  }

  // sqlite3_errmsg describes the connection's most recent call, so this must follow the failing
  // call directly.
  void Failed() { error_ = sqlite3_errmsg(db_); }

  sqlite3* db_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TFleetStore> OpenSqliteFleetStore(const std::string& path, bool create, std::string& error) {
  std::error_code ec;
  // is_regular_file with an error code does not throw; a directory or unreadable path also counts
  // as no store.
  if (!create && !std::filesystem::is_regular_file(path, ec)) {
    error = "no fleet store at '" + path + "'";
    return nullptr;
  }
  sqlite3* db = nullptr;
  // NOMUTEX leaves the connection without its own locking, so it must not be used by two threads
  // at once.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open may still give a handle, which holds the message and must be closed; closing a
    // null handle does nothing.
    error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  // A call meeting another connection's lock retries for up to 5000 ms before reporting busy.
  sqlite3_busy_timeout(db, 5000);
  // WAL with FULL synchronisation: a commit has reached the disk when it returns, so a
  // power cut loses nothing that was reported as recorded.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", kSchema}) {
    // sqlite3_exec runs every statement of kSchema in turn; any failure, such as a file that is no
    // SQLite database, closes the handle.
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      error = "'" + path + "' is no fleet store: " + sqlite3_errmsg(db);
      sqlite3_close(db);
      return nullptr;
    }
  }
  // The store owns the handle from here and closes it in its destructor.
  return std::make_unique<TSqliteFleetStore>(db);
}
