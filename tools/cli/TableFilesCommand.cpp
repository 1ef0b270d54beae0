// `paramdeck-cli table export-definition` and `table export`: the table's files for other
// software.

#include <cstdio>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliTable.h"
#include "files/DefinitionExport.h"
#include "files/ValueFile.h"

namespace {

constexpr const char* kExportDefinitionHelp =
    "  paramdeck-cli table export-definition --db FILE --out FILE\n"
    "\n"
    "export-definition  writes the definition of the table (not its values) to an INI file:\n"
    "         a section parameter<n> per parameter with NAME, DESCRIPTION, POSITION,\n"
    "         WRITE_RIGHTS, READ_RIGHTS, TYPE and LENGTH, then TABLE with SIZE. Reserved rows\n"
    "         (fenntartott) and placeholders (only dashes or x letters) are left out. The\n"
    "         name written is --out with its extension replaced by .INI; an existing file\n"
    "         keeps its other keys.\n"
    "         Exit codes: 0 done, 1 the file or database could not be used, 2 bad arguments.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

int ExportDefinitionCommand(const std::vector<std::string>& argv) {
  CliArgs args({"db", "out"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto out = args.Value("out");
  if (!out || out->empty()) return Fail("--out FILE is required");
  TCliTable table;
  bool converted = false;
  if (!table.Open(db, std::nullopt, converted)) return 1;
  const auto path = WithIniExtension(*out);
  if (!ExportDefinition(table.Grid(), path, table.Messages())) return 1;
  std::fprintf(stderr, "paramdeck-cli table: saved %s\n", path.c_str());
  return 0;
}

const CliSubcommandRegistrar kExportDefinition({"table", "export-definition", kExportDefinitionHelp,
                                                ExportDefinitionCommand});

}  // namespace
