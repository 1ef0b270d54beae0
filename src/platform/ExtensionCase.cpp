/*
 * Finds an existing file whose name differs from a save target only in the letter case of its
 * extension, by listing the target's folder.
 */
#include "platform/ExtensionCase.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Same stem to the letter, the extension in any letter case.
bool IsCaseVariant(const fs::path& name, const fs::path& target) {
  // The stems must match exactly; only the extension is compared without case, and only for ASCII
  // letters.
  return name.stem() == target.stem() && EqualIgnoringAsciiCase(name.extension().string(), target.extension().string());
}

}  // namespace

fs::path ExistingExtensionCaseVariant(const fs::path& target, const fs::path& preferred) {
  std::error_code ec;
  // An existing target, an error while checking it, or a name without extension needs no search,
  // so the target is returned unchanged.
  if (fs::exists(target, ec) || ec || !target.has_extension()) return target;
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const fs::path name = target.filename();
  std::vector<fs::path> variants;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path found = it->path().filename();
    std::error_code kind;
    // Only regular files count; an error while finding the entry's type counts as not regular.
    if (IsCaseVariant(found, name) && it->is_regular_file(kind)) variants.push_back(found);
  }
  // An error partway through the listing gives the target even when variants were already found.
  if (ec || variants.empty()) return target;
  const fs::path chosen = preferred.filename();
  if (std::find(variants.begin(), variants.end(), chosen) != variants.end()) return target.parent_path() / chosen;
  // The smallest name by path order wins: dev1.INI comes before dev1.ini because 'I' sorts before
  // 'i'.
  return target.parent_path() / *std::min_element(variants.begin(), variants.end());
}
