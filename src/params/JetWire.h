#pragma once

#include <string>
#include <vector>

#include "params/JetReader.h"

// What the Jet reading helper (tools/jetread) tells the program: a stream of messages, each a
// tag byte, a 32-bit little-endian length and that many bytes. The program trusts none of it:
// the helper runs on hostile files, so every length and count is checked on the way in.

enum class TJetWireTag : char {
  jwTable = 'T',   // a user table's name (UTF-8)
  jwColumn = 'C',  // type, auto-number flag, name
  jwRecord = 'R',  // count, then per field kind, whole flag, integer, text
  jwError = 'E',   // the reader's own refusal (code page 1250); the helper still ends cleanly
  jwDone = 'D',    // everything asked for came through
};

std::string JetWireTable(const std::string& name);
std::string JetWireColumn(const TJetColumn& column);
std::string JetWireRecord(const std::vector<TJetValue>& record);
std::string JetWireError(const std::string& text);
std::string JetWireDone();

// The helper's whole output, taken apart. Malformed is set when the stream breaks off or
// does not parse; what came before stays in the lists.
struct TJetWireStream {
  std::vector<std::string> Tables;
  std::vector<TJetColumn> Columns;
  std::vector<std::vector<TJetValue>> Records;
  bool HasError = false;
  std::string Error;
  bool Done = false;
  bool Malformed = false;
};

TJetWireStream ParseJetWire(const std::string& bytes);
