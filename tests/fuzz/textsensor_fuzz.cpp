// Arbitrary bytes as a line of a text-line sensor: every packet has the family's shape and
// every value fits its word. Readings written the way the sensors write them, with numbers
// taken from the input, convert to exactly those numbers.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "comms/TextSensor.h"

namespace {

// The signed little-endian word at k.
int WordAt(std::string_view data, size_t k) {
  return static_cast<int16_t>(static_cast<unsigned char>(data[k]) | static_cast<unsigned char>(data[k + 1]) << 8);
}

void CheckLine(const std::string& line) {
  const std::vector<TTextSensorRecord> records = ConvertTextSensorLine(line);
  if (line.find("H=") != std::string::npos) {
    FUZZ_CHECK(records.size() == 1);
    FUZZ_CHECK(records[0].Channel == 0 && records[0].Data.size() == 9);
  } else {
    FUZZ_CHECK(records.size() <= line.size() / 2);
    for (size_t i = 0; i < records.size(); ++i)
      FUZZ_CHECK(records[i].Channel == i && records[i].Data.size() == 7);
  }
  for (const TTextSensorRecord& r : records) FUZZ_CHECK(r.Data.compare(0, 5, "AITGD") == 0);
  for (int scale : {10, 100}) {
    const int v = TextSensorValue(line, scale);
    FUZZ_CHECK(v == kTextSensorMissing || (v >= -32768 && v <= 32767));
  }
}

// A fixed-point reading as the sensors print it: `value` in units of 1/10^decimals, with
// the shape varied by `style` (leading zeros, a plus sign, a decimal comma, blanks).
std::string Reading(int value, int decimals, unsigned style) {
  const int unit = decimals == 2 ? 100 : 10;
  const int magnitude = std::abs(value);
  std::string fraction = std::to_string(magnitude % unit);
  fraction.insert(0, static_cast<size_t>(decimals) - fraction.size(), '0');
  std::string text = value < 0 ? "-" : (style & 4) ? "+" : "";
  text += std::string(style & 3, '0') + std::to_string(magnitude / unit) + ((style & 8) ? "," : ".") + fraction;
  return (style & 16) ? " " + text + " " : text;
}

void CheckReadings(std::string_view input) {
  if (input.size() < 5) return;
  const unsigned style = static_cast<unsigned char>(input[0]);
  const int t = WordAt(input, 1), h = WordAt(input, 3);
  const std::string pair = "T=" + Reading(t, 2, style) + "C H=" + Reading(h, 1, style >> 5) + "%";
  const std::vector<TTextSensorRecord> one = ConvertTextSensorLine(pair);
  FUZZ_CHECK(one.size() == 1);
  FUZZ_CHECK(WordAt(one[0].Data, 5) == t);
  FUZZ_CHECK(WordAt(one[0].Data, 7) == h);

  // Up to twelve channels, so that "T1" also stands inside "T10" and "T11".
  std::string line;
  std::vector<int> values;
  for (size_t k = 5; k + 1 < input.size() && values.size() < 12; k += 2) {
    values.push_back(WordAt(input, k));
    line += (line.empty() ? "T" : " T") + std::to_string(values.size() - 1) + "=" +
            Reading(values.back(), 2, style >> 3) + "C";
  }
  const std::vector<TTextSensorRecord> many = ConvertTextSensorLine(line);
  FUZZ_CHECK(many.size() == values.size());
  for (size_t i = 0; i < values.size(); ++i) FUZZ_CHECK(WordAt(many[i].Data, 5) == values[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::Input(data, size);
  CheckLine(std::string(input));
  CheckReadings(input);
  return 0;
}
