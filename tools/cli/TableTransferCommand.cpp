// `paramdeck-cli table read` and `table write`: the whole EEPROM moved in segments by the
// desktop program's "Teljes olvasás" and "Teljes kiírás", SIGINT as "Megszakítás".

#include <cstdio>
#include <optional>

#include "CliArgs.h"
#include "CliCommand.h"
#include "DeviceSession.h"
#include "CliTable.h"
#include "deviceops/TableTransfer.h"
#include "params/ParamModel.h"
#include "platform/SafeFile.h"
#include "platform/qt/QtTimer.h"

namespace {

constexpr const char* kReadHelp =
    "paramdeck-cli table read LINK --db FILE [--image-out FILE] [OPTIONS]\n"
    "  The whole EEPROM from the device in segments (\"Teljes olvasás\"), then the grid as\n"
    "  show prints it; --image-out FILE saves the image (4097 bytes). LINK and OPTIONS as for\n"
    "  `param` (paramdeck-cli param --help).\n";
constexpr const char* kWriteHelp =
    "paramdeck-cli table write LINK --db FILE [--image FILE] [--yes] [OPTIONS]\n"
    "  The grid (with --image FILE: a raw dump loaded into it first) to the device in\n"
    "  segments (\"Teljes kiírás\"). With --arm-eeprom 1 the program's question is asked on\n"
    "  the terminal; --yes answers it, and without a terminal it is needed.\n"
    "  Both: each segment's label goes to standard error; SIGINT aborts at the next segment,\n"
    "  and an aborted read still prints the grid and saves the image. Exit codes: 0 done,\n"
    "  1 the transfer failed, was refused or aborted (or the database or image could not\n"
    "  be used), 2 bad arguments.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table: %s\n", message.c_str());
  return 2;
}

enum class TDirection { dRead, dWrite };

int Transfer(const std::vector<std::string>& argv, TDirection direction) {
  const bool write = direction == TDirection::dWrite;
  CliArgs args(WithDeviceOptions({"db", write ? "image" : "image-out"}), {kDeviceFlag, "yes"});
  if (!args.Parse(argv)) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  if (!write && args.Has("yes")) return Fail("--yes goes with write only");
  DeviceOptions o;
  std::string error;
  if (!ParseDeviceOptions(args, o, error)) return Fail(error);
  const auto db = args.Value("db");
  if (!db || db->empty()) return Fail("--db FILE is required");
  const auto imageIn = write ? args.Value("image") : std::nullopt;
  const auto imageOut = write ? std::nullopt : args.Value("image-out");
  if ((imageIn && imageIn->empty()) || (imageOut && imageOut->empty())) return Fail("the image option needs a file name");

  std::string bytes;
  if (write && ReadImageArgument(args, "table", bytes) == TImageArgument::Unusable) return 1;
  TfDM dm;
  TTerminalMessages messages;
  TParamModel model(dm, messages);
  if (!OpenDatabaseForDevice(model, *db, "table")) return 1;
  if (imageIn) {
    model.Image.Clear();
    model.Image.Write(0, bytes);
    model.ImageToGrid();
  }

  TInterruptAsAbort interrupt;
  DeviceSession session(o, "table");
  session.Window().AssumeYes = args.Has("yes");
  if (!session.OpenLink()) {
    std::fprintf(stderr, "paramdeck-cli table: interrupted before the transfer began\n");
    return 1;
  }
  TTableTransfer transfer(session.Obj(), model, session.Timers(), o.settings);
  std::optional<TOpResult> result;
  transfer.OnFinished = [&](TOpResult r) { result = r; };
  write ? transfer.PTablaKiirClick() : transfer.PTablaBeolvasClick();
  session.RunUntilDone([&] { return result.has_value(); });

  // An aborted read has still decoded what it got.
  const bool decoded = !write && (*result == TOpResult::orDone || *result == TOpResult::orAborted);
  if (decoded) {
    PrintGrid(model.ParamGrid);
    const std::string image(reinterpret_cast<const char*>(model.Image.Bytes.data()), model.Image.Bytes.size());
    if (imageOut && !ReplaceFile(*imageOut, image, error)) {
      std::fprintf(stderr, "paramdeck-cli table: %s\n", error.c_str());
      return 1;
    }
  }
  return *result == TOpResult::orDone ? 0 : 1;
}

const CliSubcommandRegistrar kRead({"table", "read", kReadHelp,
                                    [](const std::vector<std::string>& a) { return Transfer(a, TDirection::dRead); }});
const CliSubcommandRegistrar kWrite({"table", "write", kWriteHelp,
                                     [](const std::vector<std::string>& a) { return Transfer(a, TDirection::dWrite); }});

}  // namespace
