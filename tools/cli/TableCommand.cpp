// `paramdeck-cli table`: the parameter database from a terminal: create an empty one, or
// show the grid the program would show, optionally decoded from an EEPROM dump.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliTable.h"
#include "TableImport.h"

namespace {

// Dispatches the table sub-commands. create and show are handled here, import goes to TableImport,
// and any other name is looked up among sub-commands registered under table. create asks a
// parameter model, built on a data module, to make an empty database. show checks the optional
// EEPROM image before it opens the database, then prints the grid. Exit codes follow the help: 2
// for arguments, 1 for a database or image that cannot be used.
constexpr const char* kHelp =
    "paramdeck-cli table - the parameter database\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli table create --db FILE\n"
    "  paramdeck-cli table show --db FILE [--image FILE]\n"
    "  paramdeck-cli table import --from JETFILE --db NEWFILE\n"
    "\n"
    "create   creates FILE as a new, empty parameter database (the table Parameterek with\n"
    "         no records). An existing FILE is left alone and reported.\n"
    "show     opens FILE as the program does (creating it when it is missing) and prints the\n"
    "         parameter grid in address order: a line with the fifteen column names, then one\n"
    "         line per parameter, cells separated by a tab. Minimum, Maximum, Alapertek and\n"
    "         Aktualis_ertek are printed as hex (two digits and a blank per byte); other cells\n"
    "         as UTF-8 text, control characters shown as # and their code.\n"
    "           --image FILE  a raw EEPROM dump (at most 4097 bytes, address 0 first); its\n"
    "                         bytes become the current values. Without it every current\n"
    "                         value is zero bytes, as right after opening. A folder, an\n"
    "                         unreadable file or one with more bytes is refused (exit 1)\n"
    "                         before the database is touched.\n"
    "import   reads the table Parameterek of the Jet (Access 2000 or later) file JETFILE\n"
    "         and writes it, record by record with every column, into NEWFILE, a new\n"
    "         parameter database, and copies the companion INI of JETFILE (its name with\n"
    "         the extension .INI) beside NEWFILE. JETFILE is only read. Nothing is written\n"
    "         when NEWFILE or its INI exists, when the table or one of its columns is\n"
    "         missing or of another type, or when a text cannot be carried over whole.\n"
    "         Prints records=N, and ini=FILE when an INI was copied.\n"
    "\n"
    "Messages the program would show in a box go to standard error.\n"
    "Exit codes: 0 done, 1 the database or the image could not be used (or a parameter lies\n"
    "outside the image), 2 bad arguments.\n";

// Argument errors return 2 after one prefixed line on standard error.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

// The model is built on the data module before DataSource is set; the outcome of CreateDatabase
// maps to 0 or 1, and its messages go through the terminal messages object.
int Create(const std::vector<std::string>& argv) {
  CliArgs args({"db"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  TfDM dm;
  TTerminalMessages messages;
  TParamModel model(dm, messages);
  dm.DataSource = db;
  return model.CreateDatabase() ? 0 : 1;
}

int Show(const std::vector<std::string>& argv) {
  CliArgs args({"db", "image"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto imagePath = args.Value("image");
  // An --image given with an empty name is an argument error (2), unlike an unreadable image file,
  // which gives 1.
  if (imagePath && imagePath->empty()) return Fail("--image needs a file name");

  // The image is checked first, so that a mistyped image name does not leave a new
  // database behind.
  std::string bytes;
  // An Unusable image returns 1 here with no further message; otherwise bytes holds the dump only
  // when the result is Read.
  const TImageArgument image = ReadImageArgument(args, "table", bytes);
  if (image == TImageArgument::Unusable) return 1;

  TCliTable table;
  bool converted = false;
  // The dump is passed only when one was read. A false converted means some parameter could not
  // take its value from the image; the grid is still printed, but the exit code is 1.
  if (!table.Open(db, image == TImageArgument::Read ? std::optional(bytes) : std::nullopt, converted)) return 1;
  PrintGrid(table.Grid());
  return converted ? 0 : 1;
}

int Run(const std::vector<std::string>& argv) {
  // Dispatches on the first argument and passes the remaining arguments on without it.
  if (argv.empty()) return Fail("expects create or show (see paramdeck-cli table --help)");
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  if (argv[0] == "create") return Create(rest);
  if (argv[0] == "show") return Show(rest);
  if (argv[0] == "import") return TableImport(rest);
  // Other names fall through to the registered sub-commands of table, such as diff, export and
  // export-definition.
  if (const CliSubcommand* sub = FindCliSubcommand("table", argv[0])) return sub->run(rest);
  return Fail("unknown sub-command '" + argv[0] + "' (see paramdeck-cli table --help)");
}

// Registers "table" with its summary and help; the sub-command registrars elsewhere attach under
// this name.
const CliCommandRegistrar kRegistrar({"table", "create, show or import a parameter database", kHelp, Run});

}  // namespace
