// `paramdeck-cli table read` and `table write`: the whole EEPROM moved in segments by the
// desktop program's "Teljes olvasás" and "Teljes kiírás", SIGINT as "Megszakítás"; and
// `table write --only-different`, "Csak az eltérők kiírása".

#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "CliArgs.h"
#include "CliCommand.h"
#include "DeviceSession.h"
#include "CliTable.h"
#include "deviceops/ReadBack.h"
#include "deviceops/SelectiveWrite.h"
#include "deviceops/SingleParam.h"
#include "deviceops/TableTransfer.h"
#include "files/ValueFile.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"
#include "platform/qt/QtTimer.h"

namespace {

// Help for table read; the options it refers to are parsed by ParseDeviceOptions in Transfer.
constexpr const char* kReadHelp =
    "paramdeck-cli table read LINK --db FILE [--image-out FILE] [OPTIONS]\n"
    "  The whole EEPROM from the device in segments (\"Teljes olvasás\"), then the grid as\n"
    "  show prints it; --image-out FILE saves the image (4097 bytes). LINK and OPTIONS as for\n"
    "  `param` (paramdeck-cli param --help).\n";
// Help for table write; Transfer and WriteDifferent carry out the option combinations it lists.
constexpr const char* kWriteHelp =
    "paramdeck-cli table write LINK --db FILE [--image FILE | --values FILE] [--yes] [--verify]\n"
    "                           [OPTIONS]\n"
    "paramdeck-cli table write LINK --db FILE --only-different (--image FILE | --values FILE)\n"
    "                           [--verify] [OPTIONS]\n"
    "  The grid to the device in segments (\"Teljes kiírás\"); first --image FILE, a raw\n"
    "  dump, is loaded into it, or --values FILE, a value file, as \"Betöltés INI-ből\"\n"
    "  loads it (the byte at address 0 from --address when the settings' ADDRESS_NOT_EDITABLE\n"
    "  is on). With --arm-eeprom 1 the program's question is asked on the terminal; --yes\n"
    "  answers it, and without a terminal it is needed.\n"
    "  --only-different (\"Csak az eltérők kiírása\"): the device is read whole and only the\n"
    "  parameters whose values differ are written, each by the single-parameter write, in\n"
    "  address order, the label \"k / n\" on standard error; the first failure stops it.\n"
    "  Parameters beyond what the whole read covers (bytes 0..255 with --arm-eeprom 0) are\n"
    "  written without comparing.\n"
    "  While --preserve-address is 1 the device-address rows (addresses below 10, or 8 with\n"
    "  --arm-eeprom 0) are left out. No question is asked.\n"
    "  --verify: what was written is read back with the requests a read sends and compared\n"
    "  byte for byte (also with VERIFY_AFTER_WRITE=1 in --settings FILE); each mismatch is\n"
    "  printed on standard output as the address, the bytes written and the bytes read back\n"
    "  (hex), tab-separated.\n"
    "  Both: each segment's label goes to standard error; SIGINT aborts at the next segment,\n"
    "  and an aborted read still prints the grid and saves the image. Exit codes: 0 done,\n"
    "  1 the transfer failed, was refused or aborted, the read-back found a mismatch, or\n"
    "  the database, image or value file could not be used, 2 bad arguments.\n";

// Every argument fault exits with 2, as both help texts state.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

// Chooses between the read and write paths, which share Transfer.
enum class TDirection { dRead, dWrite };

// --only-different: the device read whole, then the parameters that differ written one by one.
int WriteDifferent(DeviceSession& session, TParamModel& model, const TDeviceOpOptions& options) {
  // The selective write uses the single-parameter ops for each differing parameter, and both work
  // on the same model.
  TSingleParamOps single(session.Obj(), model);
  TSelectiveWrite selective(session.Obj(), model, single, session.Timers());
  std::optional<TOpResult> result;
  // The callback only records the outcome; RunUntilDone keeps the session's event loop running
  // until it has fired.
  selective.OnFinished = [&](TOpResult r) { result = r; };
  selective.StartAgainstDevice(options);
  session.RunUntilDone([&] { return result.has_value(); });
  // The left-out rows are those --preserve-address keeps from being written, each shown with both
  // values.
  for (const TValueDifference& d : selective.LeftOut())
    std::fprintf(stderr, "paramdeck-cli table: left out device address %lld (%s): %s on the device, %s here\n",
                 static_cast<long long>(d.Cim), Cp1250ToUtf8(d.Leiras).c_str(), Cp1250ToUtf8(d.OtherText).c_str(),
                 Cp1250ToUtf8(d.ThisText).c_str());
  // Rows not compared are either beyond the whole read and written anyway, or outside the image
  // and not written.
  for (const TRowNotCompared& n : selective.DeviceComparison().Result().NotCompared)
    std::fprintf(stderr, "paramdeck-cli table: %lld (%s) %s\n", static_cast<long long>(n.Cim),
                 Cp1250ToUtf8(n.Leiras).c_str(),
                 n.Reason == TNotCompared::ncNotCovered
                     ? "lies beyond what a whole read covers: written without comparing"
                     : "does not fit the EEPROM image: not written");
  // Written may fall short of the plan, since the first failure stops the sequence.
  std::fprintf(stderr, "paramdeck-cli table: wrote %d of %zu differing parameters\n", selective.Written(),
               selective.Planned().size());
  PrintVerifyMismatches(selective.LastVerify());
  ReportVerified(selective.LastVerify(), "table");
  // Only orDone exits 0; abort, refusal and failure all give 1.
  return *result == TOpResult::orDone ? 0 : 1;
}

// Read and write share option parsing, database opening and the session; they part only at the
// transfer call and at reporting.
int Transfer(const std::vector<std::string>& argv, TDirection direction) {
  const bool write = direction == TDirection::dWrite;
  // Each direction accepts only its own file options, so --image-out given to write is an argument
  // fault.
  std::set<std::string> values = {"db"};
  if (write)
    values.insert({"image", "values"});
  else
    values.insert("image-out");
  CliArgs args(WithDeviceOptions(values), {kDeviceFlag, "yes", "only-different", "verify"});
  if (!args.Parse(argv)) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  // The write-only flags are accepted by the parser for both directions, so read rejects them
  // here.
  for (const char* flag : {"yes", "only-different", "verify"})
    if (!write && args.Has(flag)) return Fail(std::string("--") + flag + " goes with write only");
  DeviceOptions o;
  std::string error;
  if (!ParseDeviceOptions(args, o, error)) return Fail(error);
  const auto db = args.Value("db");
  if (!db || db->empty()) return Fail("--db FILE is required");
  // Options of the other direction stay nullopt, so the checks below apply per direction.
  const auto imageIn = write ? args.Value("image") : std::nullopt;
  const auto valuesIn = write ? args.Value("values") : std::nullopt;
  const auto imageOut = write ? std::nullopt : args.Value("image-out");
  // An option given with an empty name is refused for every file option.
  if ((imageIn && imageIn->empty()) || (imageOut && imageOut->empty()) || (valuesIn && valuesIn->empty()))
    return Fail("the file options need a file name");
  if (imageIn && valuesIn) return Fail("write takes one of --image FILE and --values FILE");
  const bool onlyDifferent = args.Has("only-different");
  // --only-different compares against a loaded file, so it requires one.
  if (onlyDifferent && !imageIn && !valuesIn) return Fail("--only-different needs --image FILE or --values FILE");
  // --verify only switches on the setting, the same one that VERIFY_AFTER_WRITE sets.
  if (args.Has("verify")) o.operation.Settings.VerifyAfterWrite = true;

  std::string bytes;
  // A file that cannot be used stops the run with 1 before the database is opened.
  if (write && ReadImageArgument(args, "table", bytes) == TImageArgument::Unusable) return 1;
  TfDM dm;
  TTerminalMessages messages;
  TParamModel model(dm, messages);
  if (!OpenDatabaseForDevice(model, *db, "table")) return 1;
  // The dump is written from address 0 into the emptied image and then decoded into the grid,
  // which is what the write sends.
  if (imageIn) {
    model.Image.Clear();
    model.Image.Write(0, bytes);
    model.ImageToGrid();
  }
  // The address byte comes from --address when the settings make address 0 not editable.
  if (valuesIn) {
    TValueLoadOptions load;
    load.AddressNotEditable = o.operation.Settings.AddressNotEditable;
    load.AddressText = o.address;
    // As the window loads one: a conversion the table refuses has been reported and the
    // write goes on, as it does after the program's own load.
    if (LoadValueFile(model.ParamGrid, *valuesIn, model.Image, messages, load) == TValueLoadResult::FileRefused)
      return 1;
  }

  // While this object lives, SIGINT aborts at the next segment instead of ending the process.
  TInterruptAsAbort interrupt;
  DeviceSession session(o, "table");
  // --yes answers the --arm-eeprom 1 question, which without a terminal cannot be asked.
  session.Window().AssumeYes = args.Has("yes");
  if (!session.OpenLink()) {
    std::fprintf(stderr, "paramdeck-cli table: interrupted before the transfer began\n");
    return 1;
  }
  // --only-different takes its own path and returns its own exit code.
  if (onlyDifferent) return WriteDifferent(session, model, o.operation);
  TTableTransfer transfer(session.Obj(), model, session.Timers());
  std::optional<TOpResult> result;
  transfer.OnFinished = [&](TOpResult r) { result = r; };
  // The click handler named after each desktop button starts the transfer; the result arrives
  // through OnFinished.
  write ? transfer.PTablaKiirClick(o.operation) : transfer.PTablaBeolvasClick(o.operation);
  session.RunUntilDone([&] { return result.has_value(); });

  // An aborted read has still decoded what it got.
  const bool decoded = !write && (*result == TOpResult::orDone || *result == TOpResult::orAborted);
  // An aborted read still prints the grid and saves the image, but the exit code stays 1.
  if (decoded) {
    PrintGrid(model.ParamGrid);
    const std::string image(reinterpret_cast<const char*>(model.Image.Bytes.data()), model.Image.Bytes.size());
    // lpRefuse is passed for the link case; a failed save alone exits 1.
    if (imageOut && !ReplaceFile(*imageOut, image, error, TLinkPolicy::lpRefuse)) {
      std::fprintf(stderr, "paramdeck-cli table: %s\n", error.c_str());
      return 1;
    }
  }
  // Verify reporting applies only to writes, after the transfer ends.
  if (write) {
    PrintVerifyMismatches(transfer.LastVerify());
    ReportVerified(transfer.LastVerify(), "table");
  }
  // Anything other than orDone exits 1, an aborted read included.
  return *result == TOpResult::orDone ? 0 : 1;
}

// read and write register the same Transfer function with a direction each.
const CliSubcommandRegistrar kRead({"table", "read", kReadHelp,
                                    [](const std::vector<std::string>& a) { return Transfer(a, TDirection::dRead); }});
const CliSubcommandRegistrar kWrite({"table", "write", kWriteHelp,
                                     [](const std::vector<std::string>& a) { return Transfer(a, TDirection::dWrite); }});

}  // namespace
