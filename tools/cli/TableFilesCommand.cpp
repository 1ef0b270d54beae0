// `paramdeck-cli table export-definition` and `table export`: the table's files for other
// software.

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliTable.h"
#include "files/DefinitionExport.h"
#include "files/FileCommands.h"
#include "files/GridExport.h"
#include "files/GridLayout.h"
#include "files/ValueFile.h"
#include "platform/SafeFile.h"

namespace {

// Two table sub-commands that write files for other software. export-definition writes the table's
// definition, without its values, to an INI file. export renders the visible grid in a chosen
// format. Both open the database through TCliTable. export also takes an optional EEPROM dump and
// an optional layout file, checks both before the database is opened, and writes its output
// through ReplaceFile. Each registers itself under table's sub-command lookup.
constexpr const char* kExportDefinitionHelp =
    "  paramdeck-cli table export-definition --db FILE --out FILE\n"
    "\n"
    "export-definition  writes the definition of the table (not its values) to an INI file:\n"
    "         a section parameter<n> per parameter with NAME, DESCRIPTION, POSITION,\n"
    "         WRITE_RIGHTS, READ_RIGHTS, TYPE and LENGTH, then TABLE with SIZE. Reserved rows\n"
    "         (fenntartott) and placeholders (only dashes or x letters) are left out. The\n"
    "         name written is --out with its extension replaced by .INI, or an existing file\n"
    "         whose extension differs from that only in letter case (.ini); an existing file\n"
    "         keeps its other keys.\n"
    "         Exit codes: 0 done, 1 the file or database could not be used, 2 bad arguments.\n";

// Bad arguments: exit code 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

// The database is opened without an image because only the definition is written, so converted is
// not checked.
int ExportDefinitionCommand(const std::vector<std::string>& argv) {
  CliArgs args({"db", "out"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto out = args.Value("out");
  if (!out || out->empty()) return Fail("--out FILE is required");
  TCliTable table;
  bool converted = false;
  if (!table.Open(db, std::nullopt, converted)) return 1;
  // The name is derived from --out; the saved line below reports this derived name, not --out
  // itself.
  const auto path = WithIniExtension(*out);
  if (!ExportDefinition(table.Grid(), path, table.Messages())) return 1;
  std::fprintf(stderr, "paramdeck-cli table: saved %s\n", path.c_str());
  return 0;
}

const CliSubcommandRegistrar kExportDefinition({"table", "export-definition", kExportDefinitionHelp,
                                                ExportDefinitionCommand});

constexpr const char* kExportHelp =
    "  paramdeck-cli table export --db FILE [--image FILE] [--layout FILE] --format FORMAT --out FILE\n"
    "\n"
    "export   writes the grid's visible columns (those shown at start-up, or those of the\n"
    "         layout file --layout, as \"Kinézet mentése...\" saves it) and every row in\n"
    "         address order (or the layout's sort) to --out in FORMAT: html, word (.docx),\n"
    "         xlsx, text, rtf, csv, tsv, dif or sylk. The current values come from the raw\n"
    "         EEPROM dump --image (zero bytes without it). Documents carry a header line\n"
    "         naming the database, \"Created:\" and the date (yyyy.MM.dd.), the captions and\n"
    "         a footer line; csv, tsv, dif and sylk carry the captions and the rows only.\n"
    "         Fields are cut to 255 characters (\"...\" marks a cut), check boxes read\n"
    "         True or False. Text formats are code page 1250, html is UTF-8.\n"
    "         Exit codes: 0 done, 1 the file or database could not be used, 2 bad arguments.\n";

// Formats with an empty CliName are not offered on the command line; the first exact match wins,
// and null means no format has that name.
const TExportFormatInfo* CliExportFormat(const std::string& name) {
  for (const auto& f : ExportFormats())
    if (*f.CliName && name == f.CliName) return &f;
  return nullptr;
}

// Today's local date from localtime_r; tm_year counts from 1900 and tm_mon from 0, hence the
// offsets (tm_mon 0 becomes month 1).
WallTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return WallTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int ExportCommand(const std::vector<std::string>& argv) {
  CliArgs args({"db", "image", "layout", "format", "out"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto out = args.Value("out");
  if (!out || out->empty()) return Fail("--out FILE is required");
  const auto formatName = args.Value("format");
  // A missing --format and an unknown one give the same argument error.
  const TExportFormatInfo* format = formatName ? CliExportFormat(*formatName) : nullptr;
  if (!format) return Fail("--format takes html, word, xlsx, text, rtf, csv, tsv, dif or sylk");
  const auto layout = args.Value("layout");
  if (layout && layout->empty()) return Fail("--layout needs a file name");
  std::string image;
  // The image and layout are checked before the database is opened, so a mistyped name leaves no
  // new database behind.
  const TImageArgument imageArgument = ReadImageArgument(args, "table", image);
  if (imageArgument == TImageArgument::Unusable) return 1;
  std::error_code ec;
  // The error_code overload does not throw; a missing path, a folder or a failed query all count
  // as unreadable and exit 1.
  if (layout && !std::filesystem::is_regular_file(*layout, ec)) {
    std::fprintf(stderr, "paramdeck-cli table: cannot read the layout file '%s'\n", layout->c_str());
    return 1;
  }

  TCliTable table;
  bool converted = false;
  if (!table.Open(db, imageArgument == TImageArgument::Read ? std::optional(image) : std::nullopt, converted))
    return 1;
  // Rows beyond a refused one would be exported as zeros.
  if (!converted) return 1;
  // The layout is applied after the values, setting the visible columns and the sort order used by
  // the export.
  if (layout && !LoadGridLayoutFile(table.Grid(), *layout, table.Messages())) return 1;
  // The document header names the database path given by --db and today's date.
  const TExportDocument document = TableExportDocument(table.Grid(), db, Today());
  std::string bytes;
  // Rendering and writing share error. ReplaceFile runs only after a successful render, so a
  // failed render leaves --out untouched; lpRefuse is the link policy passed to it.
  if (!RenderExport(format->Format, document, bytes, error) || !ReplaceFile(*out, bytes, error, TLinkPolicy::lpRefuse)) {
    std::fprintf(stderr, "paramdeck-cli table: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Registered as "export" under table.
const CliSubcommandRegistrar kExport({"table", "export", kExportHelp, ExportCommand});

}  // namespace
