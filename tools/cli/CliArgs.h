#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Hex arguments and output: ParseHex and FormatHex.
#include "platform/Hex.h"

// Options of one sub-command: `--name VALUE` for those listed as taking a value, bare
// `--name` flags for the rest; everything else is positional. Parse errors carry a one-line
// message for the caller to print before exiting with 2.
class CliArgs {
 public:
  CliArgs(std::set<std::string> valueOptions, std::set<std::string> flagOptions);

  // Returns false and sets Error() on an unknown option or a missing value.
  bool Parse(const std::vector<std::string>& args);

  bool Has(const std::string& name) const;
  std::optional<std::string> Value(const std::string& name) const;
  // Every value given to an option that may be repeated, in order (Value is the last).
  std::vector<std::string> Values(const std::string& name) const;
  // The option's value as an integer in [min, max]; false and Error() when it is not one.
  bool IntValue(const std::string& name, long long min, long long max, long long& out);
  const std::vector<std::string>& Positional() const { return positional_; }
  const std::string& Error() const { return error_; }

 private:
  std::set<std::string> valueOptions_;
  std::set<std::string> flagOptions_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::vector<std::string>> repeated_;
  std::set<std::string> flags_;
  std::vector<std::string> positional_;
  std::string error_;
};
