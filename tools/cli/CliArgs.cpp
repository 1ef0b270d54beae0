/*
 * Splits one sub-command's argument list into value options, flags and positional arguments, then
 * answers typed lookups on the result. Parse must run first, because Has, Value, Values and
 * IntValue only read the maps it fills. IntValue also writes the error text that Parse uses. When
 * a value option is given twice, values_ keeps the last value and repeated_ keeps every value in
 * order.
 */
#include "CliArgs.h"

#include <charconv>
#include <utility>

CliArgs::CliArgs(std::set<std::string> valueOptions, std::set<std::string> flagOptions)
    : valueOptions_(std::move(valueOptions)), flagOptions_(std::move(flagOptions)) {}

bool CliArgs::Parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A bare "--" or a single-dash word such as "-x" is not an option and falls through to the
    // positional list.
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      std::string name = a.substr(2);
      std::string inlineValue;
      bool hasInline = false;
      // Only the first '=' splits, so "--name=a=b" gives the name "name" and the value "a=b".
      if (auto eq = name.find('='); eq != std::string::npos) {
        inlineValue = name.substr(eq + 1);
        name.resize(eq);
        hasInline = true;
      }
      if (valueOptions_.count(name)) {
        if (hasInline) {
          values_[name] = inlineValue;
        } else if (i + 1 < args.size()) {
          values_[name] = args[++i];
        } else {
          error_ = "option --" + name + " needs a value";
          return false;
        }
        repeated_[name].push_back(values_[name]);
      } else if (flagOptions_.count(name) && !hasInline) {
        flags_.insert(name);
      } else {
        error_ = "unknown option " + a;
        return false;
      }
    } else {
      positional_.push_back(a);
    }
  }
  return true;
}

bool CliArgs::Has(const std::string& name) const { return flags_.count(name) || values_.count(name); }

std::optional<std::string> CliArgs::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> CliArgs::Values(const std::string& name) const {
  auto it = repeated_.find(name);
  return it == repeated_.end() ? std::vector<std::string>{} : it->second;
}

bool CliArgs::IntValue(const std::string& name, long long min, long long max, long long& out) {
  auto v = Value(name);
  // An absent option is not an error and leaves out unchanged, so callers preset their defaults in
  // out.
  if (!v) return true;
  long long n = 0;
  const char* first = v->data();
  const char* last = v->data() + v->size();
  auto [p, ec] = std::from_chars(first, last, n);
  // from_chars takes a leading '-' but not '+' or spaces, and p != last rejects trailing text such
  // as "12x". With the range [1, 65535], "70000" fails here.
  if (ec != std::errc() || p != last || v->empty() || n < min || n > max) {
    error_ = "option --" + name + " takes a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
             ", not '" + *v + "'";
    return false;
  }
  out = n;
  return true;
}
