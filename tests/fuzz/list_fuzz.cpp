// Arbitrary bytes as the list text of bit names (as typed into the designer or stored in the
// table), and as the names themselves: reading is bounded by its input, and any list written
// reads back exactly.

#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "params/ByteText.h"

namespace {

size_t TotalSize(const std::vector<std::string>& items) {
  size_t n = 0;
  for (const std::string& item : items) n += item.size();
  return n;
}

// Every item comes out of the text: no more items than separators allow, no more bytes
// than the text holds. Reading what was written gives the same list again.
void CheckReading(std::string_view text) {
  const std::vector<std::string> items = ReadListText(text);
  FUZZ_CHECK(items.size() <= text.size() + 1);
  FUZZ_CHECK(TotalSize(items) <= text.size());
  FUZZ_CHECK(ReadListText(WriteListText(items)) == items);
}

// Names with any byte at all (separators, quotes, NUL, blanks at the ends) survive.
void CheckWriting(std::string_view input) {
  const std::vector<std::string> names = fuzz::Split(input, '\xFF');
  FUZZ_CHECK(ReadListText(WriteListText(names)) == names);
  // One name, and the empty list.
  FUZZ_CHECK(ReadListText(WriteListText({names.front()})) == std::vector<std::string>{names.front()});
  FUZZ_CHECK(ReadListText(WriteListText({})).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::Input(data, size);
  CheckReading(input);
  CheckWriting(input);
  return 0;
}
