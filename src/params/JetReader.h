#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Reading the Access (Jet) database files that parameter tables were kept in before.
// These files are only ever read: the conversion writes a new database beside them.

// What a file's header says it is, whatever its name.
enum class TJetFileKind {
  jfNotJet,    // anything else (an SQLite database, a text file, a missing file ...)
  jfJet3,      // Access 97: texts in a code page the file does not name
  jfJet4,      // Access 2000-2003
  jfAce,       // Access 2007 and later (.accdb), texts stored as Jet 4 stores them
};

TJetFileKind JetFileKind(const std::string& path);

// Column types as the Jet engine names them.
enum class TJetType {
  jtBoolean,
  jtByte,
  jtInteger,      // 16-bit signed
  jtLongInteger,  // 32-bit signed; auto-number columns are of this type
  jtMoney,
  jtSingle,
  jtDouble,
  jtDateTime,
  jtBinary,
  jtText,
  jtOle,
  jtMemo,
  jtReplicationId,
  jtNumeric,
  jtOther,
};

// The Hungarian name Access shows for the type (code page 1250).
std::string JetTypeName(TJetType type);

struct TJetColumn {
  std::string Name;  // UTF-8
  TJetType Type = TJetType::jtOther;
  bool AutoNumber = false;
};

// One field of a record. Integers and Booleans come as numbers, every other type as the
// reader's text (UTF-8; dates as "yyyy-mm-dd hh:nn:ss").
struct TJetValue {
  enum class TKind { Null, Integer, Boolean, Text };
  TKind Kind = TKind::Null;
  int64_t Int = 0;
  std::string Text;
  // False when the reader knows that the text it hands out is not the whole stored value.
  bool Whole = true;
};

class TJetReader {
 public:
  virtual ~TJetReader() = default;

  // Opens the file for reading. False with LastError() (code page 1250) when it cannot be
  // read as a Jet database.
  virtual bool Open(const std::string& path) = 0;
  virtual void Close() = 0;

  // The user tables, in catalog order (UTF-8 names).
  virtual std::vector<std::string> Tables() = 0;

  // Reads the columns of a table, then hands out every record in table order, the fields in
  // column order. False with LastError() when the table is missing or cannot be read; the
  // records delivered before a read error stay delivered.
  virtual bool ReadTable(const std::string& table, std::vector<TJetColumn>& columns,
                         const std::function<void(const std::vector<TJetValue>& record)>& onRecord) = 0;

  virtual const std::string& LastError() const = 0;
};

// The reader over libmdb (mdbtools).
std::unique_ptr<TJetReader> MakeMdbJetReader();
