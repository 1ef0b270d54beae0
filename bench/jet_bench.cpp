// Converting a full-size parameter table out of a Jet file: what a user waits for after
// answering "Igen" to the conversion. No tool here writes a Jet file, so the table comes
// through the reader's interface from memory; what is measured is the mapping and the
// writing of the new database, the part that is ours.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "params/JetImport.h"
#include "params/uDM.h"
#include "platform/Cp1250.h"
#include "support/MemoryJetReader.h"
#include "support/TempDir.h"

namespace {

constexpr int kRows = 4096;

void BM_JetImport4096Rows(benchmark::State& state) {
  TMemoryJetReader reader;
  reader.Content.push_back(jetfake::ParameterTable(kRows));
  const TempDir dir;
  // The reader never opens it; the conversion only looks beside it for a companion INI.
  const std::string jet = dir.File("Regi.mdb");
  int run = 0;
  for (auto _ : state) {
    const std::string target = dir.File("Uj" + std::to_string(++run) + ".mdb");
    const TJetImportResult r = ImportJetDatabase(reader, jet, target);
    if (!r.Ok) {
      state.SkipWithError(Cp1250ToUtf8(r.Error).c_str());
      break;
    }
    if (r.Records != kRows) state.SkipWithError("wrong record count");
    state.PauseTiming();
    std::filesystem::remove(target);
    state.ResumeTiming();
  }
  state.counters["records"] = kRows;
}
BENCHMARK(BM_JetImport4096Rows)->Unit(benchmark::kMillisecond);

}  // namespace
