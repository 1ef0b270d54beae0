#pragma once

// A Jet reader over tables held in memory, for the conversion's tests and benchmarks: no
// tool on this system writes a Jet file, so a file holding a `Parameterek` table cannot be
// made here, and the mapping of that table is exercised through the reader's interface.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "params/JetReader.h"
#include "platform/Cp1250.h"

struct TMemoryJetTable {
  std::string Name;
  std::vector<TJetColumn> Columns;
  std::vector<std::vector<TJetValue>> Records;
};

class TMemoryJetReader : public TJetReader {
 public:
  std::vector<TMemoryJetTable> Content;
  std::string OpenError;      // when set, Open fails with it
  std::string ReadError;      // when set, ReadTable fails with it after FailAfter records
  size_t FailAfter = 0;
  std::vector<std::string> Opened;  // the paths Open was given

  bool Open(const std::string& path) override {
    Opened.push_back(path);
    error_ = OpenError;
    open_ = OpenError.empty();
    return open_;
  }
  void Close() override { open_ = false; }
  std::vector<std::string> Tables() override {
    std::vector<std::string> names;
    if (open_)
      for (const auto& t : Content) names.push_back(t.Name);
    return names;
  }
  bool ReadTable(const std::string& table, std::vector<TJetColumn>& columns,
                 const std::function<void(const std::vector<TJetValue>&)>& onRecord) override {
    for (const auto& t : Content) {
      if (!open_ || t.Name != table) continue;
      columns = t.Columns;
      for (size_t i = 0; i < t.Records.size(); ++i) {
        if (!ReadError.empty() && i == FailAfter) return Fail(ReadError);
        onRecord(t.Records[i]);
      }
      return true;
    }
    return Fail("no table " + table);
  }
  const std::string& LastError() const override { return error_; }

 private:
  bool Fail(const std::string& text) {
    error_ = text;
    return false;
  }
  bool open_ = false;
  std::string error_;
};

namespace jetfake {

inline TJetValue Null() { return {}; }
inline TJetValue Int(int64_t v) {
  TJetValue j;
  j.Kind = TJetValue::TKind::Integer;
  j.Int = v;
  return j;
}
inline TJetValue Bool(bool v) {
  TJetValue j = Int(v);
  j.Kind = TJetValue::TKind::Boolean;
  return j;
}
// A text as the reader hands it out (UTF-8).
inline TJetValue Text(std::string utf8, bool whole = true) {
  TJetValue j;
  j.Kind = TJetValue::TKind::Text;
  j.Text = std::move(utf8);
  j.Whole = whole;
  return j;
}
// A byte text: the code page 1250 bytes the program keeps, as the Jet file holds them.
inline TJetValue Bytes(const std::string& cp1250) { return Text(Cp1250ToUtf8(cp1250)); }

// The thirteen columns as an Access table of the program has them.
inline std::vector<TJetColumn> ParameterekColumns() {
  return {
      {"Param_ID", TJetType::jtLongInteger, true},  {"Cim", TJetType::jtLongInteger, false},
      {"Kategoria", TJetType::jtText, false},       {"Leiras", TJetType::jtText, false},
      {"Meret", TJetType::jtInteger, false},        {"Elemmeret", TJetType::jtLongInteger, false},
      {"Tipus", TJetType::jtText, false},           {"Ugyfeljogosultsag", TJetType::jtBoolean, false},
      {"Minimum", TJetType::jtText, false},         {"Maximum", TJetType::jtText, false},
      {"Alapertek", TJetType::jtText, false},       {"Aktualis_ertek", TJetType::jtText, false},
      {"Bitmezonevek", TJetType::jtMemo, false},
  };
}

// One record in the column order above.
inline std::vector<TJetValue> ParamRecord(int64_t id, int64_t cim, int64_t meret, const std::string& tipusUtf8,
                                          const std::string& leirasUtf8, const std::string& minimum,
                                          const std::string& maximum, const std::string& alapertek) {
  return {Int(id),        Int(cim),      Text("K"),        Text(leirasUtf8), Int(meret),
          Int(1),         Text(tipusUtf8), Bool(false),    Bytes(minimum),   Bytes(maximum),
          Bytes(alapertek), Bytes(std::string(static_cast<size_t>(meret), '\0')), Null()};
}

// A table of `rows` parameters of the six kinds, parameter i at address i (they overlap,
// as the words of a bit field may), each within the 4097-byte image.
inline TMemoryJetTable ParameterTable(int rows) {
  TMemoryJetTable t{"Parameterek", ParameterekColumns(), {}};
  static const struct {
    const char* tipus;
    int meret;
  } kinds[] = {{"byte", 1}, {"word", 2}, {"longword", 4}, {"string", 8}, {"tömb", 4}, {"bitmező", 1}};
  for (int i = 0; i < rows; ++i) {
    const auto& k = i + kinds[i % 6].meret > 4097 ? kinds[0] : kinds[i % 6];
    const std::string low(static_cast<size_t>(k.meret), '\0');
    const std::string high(static_cast<size_t>(k.meret), '\xFF');
    t.Records.push_back(ParamRecord(i + 1, i % 4097, k.meret, k.tipus, "Paraméter " + std::to_string(i + 1), low,
                                    high, low));
  }
  return t;
}

}  // namespace jetfake
