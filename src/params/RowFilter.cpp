/*
 * Decides which grid rows a typed filter text lets through. The constructor splits the text at
 * blanks and glues back ranges typed with blanks around the dash. For each word it keeps the
 * folded text and, when the word reads as a number or range, its bounds. Matches folds the row's
 * description and category the same way and needs every word to hit one of those texts or the
 * row's address span. The grid overload only reads the four cells by column name and hands them to
 * the text overload.
 */
#include "params/RowFilter.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "params/ParamGrid.h"
#include "platform/Cp1250.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The hyphen, and the en dash that word processors put between numbers.
bool IsDash(char c) { return c == '-' || c == '\x96'; }

std::optional<int64_t> ParseNumber(std::string_view text) {
  // Only plain decimal digits are accepted, with no sign. At most 18 digits stays below the int64
  // maximum, so from_chars cannot overflow, and its result goes unchecked.
  if (text.empty() || text.size() > 18) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// "N" or "A-B" (either order); none for anything else.
std::optional<std::pair<int64_t, int64_t>> ParseAddresses(std::string_view text) {
  // A bare number is a range of one address. Otherwise the first dash splits the text: "10-20" and
  // "20-10" both give {10, 20}, while "10-" fails because one side is empty.
  if (const auto n = ParseNumber(text)) return std::pair{*n, *n};
  const size_t dash = std::find_if(text.begin(), text.end(), IsDash) - text.begin();
  if (dash == text.size()) return std::nullopt;
  const auto a = ParseNumber(text.substr(0, dash)), b = ParseNumber(text.substr(dash + 1));
  if (!a || !b) return std::nullopt;
  return std::pair{std::min(*a, *b), std::max(*a, *b)};
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A range typed with blanks around its dash ("10 - 20", "10 -20", "10- 20") is one word.
std::vector<std::string> JoinRanges(const std::vector<std::string>& words) {
  std::vector<std::string> out;
  for (size_t i = 0; i < words.size();) {
    // Three words such as "10", "-", "20" are tried first. They are joined only when the result
    // parses as a range, so "foo - bar" stays three words.
    if (i + 2 < words.size() && words[i + 1].size() == 1 && IsDash(words[i + 1][0])) {
      const std::string joined = words[i] + words[i + 1] + words[i + 2];
      if (ParseAddresses(joined)) {
        out.push_back(joined);
        i += 3;
        continue;
      }
    }
    // Next come two words with the dash at the end of the first or the start of the second.
    // SplitWords never emits an empty word, so back() and front() always have a character.
    if (i + 1 < words.size() && (IsDash(words[i].back()) || IsDash(words[i + 1].front()))) {
      const std::string joined = words[i] + words[i + 1];
      if (ParseAddresses(joined)) {
        out.push_back(joined);
        i += 2;
        continue;
      }
    }
    out.push_back(words[i++]);
  }
  return out;
}

}  // namespace

std::string FoldForFilter(std::string_view text) {
  // The k-th byte of the accented text maps to the k-th letter of base, so the two must stay the
  // same length. Lowercasing first means only lower-case accented letters need listing.
  static const std::string accented = Hu("áäâăąćčçďđéëěęíîĺľłńňóöőôŕřśšşťţúüűůýźžż");
  static const std::string base = "aaaaacccddeeeeiilllnnoooorrsssttuuuuyzzz";
  std::string out = Cp1250Lower(text);
  for (char& c : out)
    if (const size_t k = accented.find(c); k != std::string::npos) c = base[k];
  return out;
}

TRowFilter::TRowFilter(std::string_view text) {
  for (const std::string& w : JoinRanges(SplitWords(text))) {
    TWord word;
    word.Folded = FoldForFilter(w);
    // An address word keeps its folded text too, so "12" also passes a row whose description
    // contains "12".
    if (const auto range = ParseAddresses(w)) {
      word.IsAddress = true;
      word.From = range->first;
      word.To = range->second;
    }
    words_.push_back(std::move(word));
  }
}

bool TRowFilter::Matches(std::string_view leiras, std::string_view kategoria, int64_t cim, int64_t meret) const {
  if (words_.empty()) return true;
  const std::string l = FoldForFilter(leiras), k = FoldForFilter(kategoria);
  // The row's bytes; a row of no size is found at its address.
  const int64_t size = std::max<int64_t>(meret, 1);
  // The last byte is computed without overflow, saturating at the int64 maximum. For Cim 100 and
  // Meret 4 the row spans 100..103: the word "102" and the range "98-100" pass, and "104" does
  // not.
  const int64_t last = cim > std::numeric_limits<int64_t>::max() - (size - 1) ? std::numeric_limits<int64_t>::max()
                                                                              : cim + (size - 1);
  for (const TWord& w : words_) {
    if (l.find(w.Folded) != std::string::npos || k.find(w.Folded) != std::string::npos) continue;
    // The test is an overlap of [cim, last] with [From, To]. A failing word also needs to be
    // missing from both texts before the row is rejected.
    if (w.IsAddress && cim <= w.To && last >= w.From) continue;
    return false;
  }
  return true;
}

bool TRowFilter::Matches(const TParamGrid& grid, int row) const {
  if (words_.empty()) return true;
  const int leiras = grid.ColumnIndex("Leiras"), kategoria = grid.ColumnIndex("Kategoria"),
            cim = grid.ColumnIndex("Cim"), meret = grid.ColumnIndex("Meret");
  static const std::string none;
  // A column the grid lacks reads as an empty text or as 0.
  return Matches(leiras < 0 ? none : grid.Cell(leiras, row), kategoria < 0 ? none : grid.Cell(kategoria, row),
                 cim < 0 ? 0 : grid.CellInt(cim, row), meret < 0 ? 0 : grid.CellInt(meret, row));
}
