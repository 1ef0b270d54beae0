#pragma once
// The quick filter above the parameter grid: which rows a typed text lets through. It only
// decides; hiding is the view's business, so the rows keep their order and the image is
// never touched.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TParamGrid;

// Case and accents aside, as the filter compares texts: lower case, accented letters of
// code page 1250 as their base letter ("Ő" and "ő" as "o"). Code page 1250 in and out.
std::string FoldForFilter(std::string_view text);

// The text is cut into words at blanks; a row passes when every word does. A word passes
// when it appears in the row's description or category (case and accents aside), or when
// it names addresses the row occupies: a number N (the row's bytes [Cim, Cim + Meret)
// hold N; a row of no size only at Cim), or a range A-B in either order (a byte of the row
// lies in [A, B]). Blanks around the dash of a range are allowed ("10 - 20"). An empty or
// blank text lets every row through.
class TRowFilter {
 public:
  TRowFilter() = default;
  explicit TRowFilter(std::string_view text);  // code page 1250

  bool Empty() const { return words_.empty(); }
  bool Matches(std::string_view leiras, std::string_view kategoria, int64_t cim, int64_t meret) const;
  // The row's cells "Leiras", "Kategoria", "Cim" and "Meret".
  bool Matches(const TParamGrid& grid, int row) const;

 private:
  struct TWord {
    std::string Folded;
    bool IsAddress = false;  // a number or a range
    int64_t From = 0, To = 0;
  };
  std::vector<TWord> words_;
};
