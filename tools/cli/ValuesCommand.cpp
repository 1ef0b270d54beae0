// `paramdeck-cli values`: parameter value files from a terminal: save the current values of
// a table, or load a file into it and see the result.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliTable.h"
#include "files/ValueFile.h"
#include "platform/SafeFile.h"

namespace {

constexpr const char* kHelp =
    "paramdeck-cli values - parameter value files\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli values save --db FILE [--image FILE] --out FILE\n"
    "  paramdeck-cli values load --db FILE --in FILE [--image-out FILE]\n"
    "                            [--address-not-editable --address A]\n"
    "\n"
    "save     writes the value file of the parameter grid of the database FILE: every\n"
    "         parameter's current value in the section ERTEKEK (accented) and its description\n"
    "         in PARAMETEREK, under its address. The name saved is --out with its extension\n"
    "         replaced by .INI, or an existing file whose extension differs from that only in\n"
    "         letter case (.ini); an existing file keeps its other keys.\n"
    "           --image FILE  a raw EEPROM dump (at most 4097 bytes, address 0 first) that\n"
    "                         gives the current values; without it they are zero bytes.\n"
    "load     loads the value file --in into the grid of the database FILE (entries matched\n"
    "         by address, missing ones zero), converts the grid into an EEPROM image and\n"
    "         prints the grid as `paramdeck-cli table show` does. A file without the values\n"
    "         section is refused.\n"
    "           --image-out FILE          writes the resulting image (4097 bytes)\n"
    "           --address-not-editable    the byte at address 0 takes the device address A\n"
    "           --address A               instead of the file's value (1 when A is not a\n"
    "                                     number); the two go together\n"
    "\n"
    "Messages go to standard error.\n"
    "Exit codes: 0 done, 1 the file or database could not be used, 2 bad arguments.\n";

// Reports a usage error on standard error and returns 2, the exit code the help text gives for bad
// arguments; failures of a file or the database return 1 instead.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli values: %s\n", message.c_str());
  return 2;
}

// Checks the arguments before touching any file: --db through DatabaseArgument, then a non-empty
// --out, then the optional --image. The table gets the image bytes only when ReadImageArgument
// reports Read; otherwise it gets none, and the current values are zero bytes as the help text
// says.
int Save(const std::vector<std::string>& argv) {
  CliArgs args({"db", "image", "out"}, {});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto out = args.Value("out");
  if (!out || out->empty()) return Fail("--out FILE is required");
  std::string bytes;
  const TImageArgument image = ReadImageArgument(args, "values", bytes);
  // Unusable returns 1 with no message from this function.
  if (image == TImageArgument::Unusable) return 1;

  TCliTable table;
  bool converted = false;
  // A failed Open returns 1 without a message here, since any report comes through the table.
  if (!table.Open(db, image == TImageArgument::Read ? std::optional(bytes) : std::nullopt, converted)) return 1;
  // Rows beyond a refused one would be saved as zeros.
  if (!converted) return 1;
  // The saved name comes from --out with its extension replaced, so the path printed below can
  // differ from the one given.
  const auto path = WithIniExtension(*out);
  if (!SaveValueFile(table.Grid(), path, table.Messages())) return 1;
  std::fprintf(stderr, "paramdeck-cli values: saved %s\n", path.c_str());
  return 0;
}

// Validates every argument and checks that --in is a regular file before the database is opened.
// It then loads the file, prints the grid, and writes the image only when the load fully
// succeeded.
int Load(const std::vector<std::string>& argv) {
  CliArgs args({"db", "in", "image-out", "address"}, {"address-not-editable"});
  std::string db, error;
  if (!DatabaseArgument(argv, args, db, error)) return Fail(error);
  const auto in = args.Value("in");
  if (!in || in->empty()) return Fail("--in FILE is required");
  const auto imageOut = args.Value("image-out");
  if (imageOut && imageOut->empty()) return Fail("--image-out needs a file name");
  TValueLoadOptions options;
  options.AddressNotEditable = args.Has("address-not-editable");
  const auto address = args.Value("address");
  // Both flags or neither: --address-not-editable alone, or --address alone, is a usage error with
  // exit code 2.
  if (options.AddressNotEditable != address.has_value())
    return Fail("--address-not-editable and --address A go together");
  options.AddressText = address.value_or("");
  // A mistyped value file leaves no new database behind.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*in, ec)) {
    std::fprintf(stderr, "paramdeck-cli values: cannot read the value file '%s'\n", in->c_str());
    return 1;
  }

  TCliTable table;
  bool converted = false;
  if (!table.Open(db, std::nullopt, converted)) return 1;
  // A table beyond the limits has been reported once already.
  table.Messages().Quiet = !converted;
  const TValueLoadResult result =
      LoadValueFile(table.Grid(), *in, table.Model().Image, table.Messages(), options);
  // A refused file ends with exit 1 and the grid is not printed.
  if (result == TValueLoadResult::FileRefused) return 1;
  // Any other result prints the grid, so a partial load can still be looked at, but only Loaded
  // exits 0 and lets --image-out be written.
  PrintGrid(table.Grid());
  if (result != TValueLoadResult::Loaded) return 1;
  if (imageOut) {
    const auto& image = table.Model().Image.Bytes;
    if (!ReplaceFile(*imageOut, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()), error,
                     TLinkPolicy::lpRefuse)) {
      std::fprintf(stderr, "paramdeck-cli values: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

// The first argument picks the sub-command and the rest goes to it unchanged; e.g. `values save
// --db a --out b` calls Save with {--db, a, --out, b}.
int Run(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("expects save or load (see paramdeck-cli values --help)");
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  if (argv[0] == "save") return Save(rest);
  if (argv[0] == "load") return Load(rest);
  return Fail("unknown sub-command '" + argv[0] + "' (save or load)");
}

// Registers the command at program start with its name, the one-line summary shown in main's
// overview, the help text and the entry point.
const CliCommandRegistrar kRegistrar({"values", "save or load parameter value files", kHelp, Run});

}  // namespace
