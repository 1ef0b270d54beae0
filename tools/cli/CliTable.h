#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "params/ParamMessages.h"
#include "params/ParamModel.h"

// What the commands on the parameter table share: the program's message boxes on the
// terminal, the database and image arguments, and the grid's printout.

// Boxes become lines on standard error; the log is not kept. The only information boxes of
// the parameter layer are the image conversions' refusals, so their count tells whether the
// whole table was converted.
struct TTerminalMessages : TParamMessages {
  int InfoShown = 0;
  bool Quiet = false;
  void LogToWindow(const std::string&) override {}
  void ShowInfo(const std::string& text) override;
  void ShowError(const std::string& text) override;
  static void Print(const std::string& text);
};

// Parses the arguments (no positional ones) and takes the required --db FILE.
bool DatabaseArgument(const std::vector<std::string>& argv, CliArgs& args, std::string& db, std::string& error);

// The optional --image FILE: a raw EEPROM dump of at most 4097 bytes, address 0 first. A
// file that cannot be used is reported on standard error, after "paramdeck-cli COMMAND: ".
enum class TImageArgument { None, Read, Unusable };
TImageArgument ReadImageArgument(const CliArgs& args, const char* command, std::string& bytes);

// The table as the program holds it, opened from a database (created when missing).
class TCliTable {
 public:
  TCliTable() : model_(dm_, messages_) {}
  // Opens the database and puts the image's bytes into the current values (zero bytes
  // without one). False when the database could not be opened. `converted` tells whether
  // every row fitted the image.
  bool Open(const std::string& db, const std::optional<std::string>& image, bool& converted);

  TParamModel& Model() { return model_; }
  TParamGrid& Grid() { return model_.ParamGrid; }
  TTerminalMessages& Messages() { return messages_; }

 private:
  TfDM dm_;
  TTerminalMessages messages_;
  TParamModel model_;
};

// The grid in its current row order: a line with the column names, then one line per row,
// cells separated by tabs; byte texts in hex, other cells as UTF-8 with control characters
// as # and their code.
void PrintGrid(const TParamGrid& grid);
// The same for the given rows only, the column-name line first.
void PrintGridRows(const TParamGrid& grid, const std::vector<int>& rows);
