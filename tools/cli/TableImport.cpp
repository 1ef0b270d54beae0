// `paramdeck-cli table import`: converts the parameter table of a Jet (Access) file into
// a new parameter database, as the program offers when it meets such a file.

#include "TableImport.h"

#include <cstdio>

#include "CliArgs.h"
#include "params/JetChildReader.h"
#include "params/JetImport.h"
#include "platform/Cp1250.h"

int TableImport(const std::vector<std::string>& argv) {
  CliArgs args({"from", "db"}, {});
  auto usage = [](const std::string& message) {
    std::fprintf(stderr, "paramdeck-cli table import: %s\n", message.c_str());
    return 2;
  };
  if (!args.Parse(argv)) return usage(args.Error());
  if (!args.Positional().empty()) return usage("unexpected argument '" + args.Positional()[0] + "'");
  const auto from = args.Value("from");
  const auto db = args.Value("db");
  if (!from || from->empty() || !db || db->empty()) return usage("--from JETFILE and --db NEWFILE are required");

  // A damaged file may bring the reading library down; it runs in a child of its own.
  const auto reader = MakeJetChildReader();
  const TJetImportResult r = ImportJetDatabase(*reader, *from, *db);
  if (!r.Ok) {
    std::fprintf(stderr, "%s\n", Cp1250ToUtf8(r.Error).c_str());
    return 1;
  }
  std::printf("records=%lld\n", static_cast<long long>(r.Records));
  if (r.IniCopied) std::printf("ini=%s\n", CompanionIniPath(*db).c_str());
  return 0;
}
