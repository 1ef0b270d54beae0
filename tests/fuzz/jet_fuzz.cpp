// Damaged Access files read through the helper process, as the program reads them. The
// input names a fixture and a few byte changes to it (first byte: the fixture; then four
// bytes per change: a 24-bit offset, taken modulo the file's size, and the new value), so
// that the damage stays close to real files. Whatever the library does with it, the reader
// must answer: the helper's crashes, loops and floods end in a message, the caller goes on,
// and the damaged file is left as it was.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "params/JetChildReader.h"
#include "platform/Cp1250.h"

namespace {

const char* const kFixtures[] = {"adox_jet4.mdb", "testUnicodeCompV2003.mdb", "test2V2000.mdb",
                                 "fixedTextTestV2000.mdb"};
constexpr size_t kMaxChanges = 8;

const std::vector<std::string>& Fixtures() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> v;
    for (const char* f : kFixtures) v.push_back(ReadFileBytes(std::filesystem::path(PD_SOURCE_DIR "/tests/data/jet") / f));
    return v;
  }();
  return files;
}

// How the reads ended, printed when the process ends: a fuzzing run's figures.
struct TTally {
  long inputs = 0, read = 0, refused = 0, damaged = 0;
  ~TTally() {
    std::fprintf(stderr, "jet_fuzz: %ld inputs, %ld read whole, %ld refused by the reader, %ld damaged (helper died or stopped)\n",
                 inputs, read, refused, damaged);
  }
};
TTally tally;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string bytes = Fixtures()[data[0] % std::size(kFixtures)];
  for (size_t i = 1; i + 4 <= size && i / 4 < kMaxChanges; i += 4) {
    const size_t offset = (size_t{data[i]} | size_t{data[i + 1]} << 8 | size_t{data[i + 2]} << 16) % bytes.size();
    bytes[offset] = static_cast<char>(data[i + 3]);
  }
  const std::string path = (fuzz::ScratchDir() / "input.mdb").string();
  WriteFileBytes(path, bytes);

  TJetChildOptions options;
  options.Helper = PD_BINARY_DIR "/paramdeck-jetread";
  options.CpuSeconds = 1;
  // Below the fuzzer's own per-input timeout (run it with -timeout above twice this), so
  // that a helper held up by a loaded machine is the reader's finding, not the fuzzer's.
  options.WallClock = std::chrono::seconds(20);
  const auto reader = MakeJetChildReader(options);
  ++tally.inputs;
  bool whole = reader->Open(path);
  std::string error = whole ? std::string() : reader->LastError();
  if (whole) {
    for (const auto& table : reader->Tables()) {
      std::vector<TJetColumn> columns;
      size_t records = 0;
      const bool ok = reader->ReadTable(table, columns, [&](const std::vector<TJetValue>& r) {
        FUZZ_CHECK(r.size() == columns.size());
        ++records;
      });
      if (!ok) {
        whole = false;
        error = reader->LastError();
        FUZZ_CHECK(!error.empty());
      }
    }
  }
  if (whole) {
    ++tally.read;
  } else {
    FUZZ_CHECK(!error.empty());
    // The helper's problems never reach the caller as a crash of the reader's own code.
    FUZZ_CHECK(error.find(Hu("olvasója")) == std::string::npos);
    if (error.find(Hu("sérült vagy nem olvasható Access-adatbázisként")) != std::string::npos)
      ++tally.damaged;
    else
      ++tally.refused;
  }
  FUZZ_CHECK(ReadFileBytes(path) == bytes);
  return 0;
}
