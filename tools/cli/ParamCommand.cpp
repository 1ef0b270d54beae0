// `paramdeck-cli param`: one parameter read from or written to a device by the desktop
// program's "Beolvasás" and "Kiírás".

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "DeviceSession.h"
#include "CliTable.h"
#include "files/ValueArgument.h"
#include "deviceops/ReadBack.h"
#include "deviceops/SingleParam.h"
#include "params/ByteText.h"
#include "params/ParamGridColumns.h"
#include "params/ParamModel.h"
#include "platform/Hex.h"

namespace {

constexpr const char* kHelp =
    "paramdeck-cli param - read or write one parameter of a device\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli param read  LINK --db FILE --cim N [OPTIONS]\n"
    "  paramdeck-cli param write LINK --db FILE --cim N (--value TEXT | --hex HEX) [--verify]\n"
    "                            [OPTIONS]\n"
    "\n"
    "LINK is exactly as for `request`: --host H --port P, --serial DEV [--baud B] or\n"
    "--server-port P [--server-listen ADDR] [--server-allow NETS], with --link-wait MS. The\n"
    "link is opened as the connection panel opens it; the operation starts once the link is\n"
    "up (in server mode: once the device with the address is bound).\n"
    "\n"
    "  --db FILE        the parameter database (it must exist)\n"
    "  --cim N          the parameter's EEPROM address (its Cim)\n"
    "  --value TEXT     the value as a value file holds it for the parameter's type: a\n"
    "                   decimal number (byte, word, longword), the text (string), bytes as\n"
    "                   \"001 020 255 \" (tömb), bits as \"10100000\", bit 0 first (bitmező)\n"
    "  --hex HEX        the value's raw bytes; fewer than the parameter's size are padded\n"
    "                   with zero bytes\n"
    "  --verify         read the parameter back after writing it, with the request a read\n"
    "                   sends, and compare byte for byte (\"Kiírás után visszaolvasás és\n"
    "                   ellenőrzés\", as VERIFY_AFTER_WRITE=1 in --settings FILE also asks)\n"
    "\n"
    "OPTIONS, each defaulting to the desktop program's default:\n"
    "  --address A             device address, 1..4294967295, above 255 sent in ZEBW\n"
    "                          frames (1)\n"
    "  --read-timeout MS       EEPROM read timeout (150)\n"
    "  --write-timeout MS      EEPROM write timeout (350)\n"
    "  --repeat N              tries of a read (2)\n"
    "  --arm-eeprom 0|1        \"1 kbyte-os EEPROM\" (1)\n"
    "  --segment-size N        bytes per segment with --arm-eeprom 1 (128)\n"
    "  --preserve-address 0|1  leave the device addresses alone in a whole write (1)\n"
    "  --gprs-timeouts         \"10 mp-es válaszidők használata\"\n"
    "  --settings FILE         ARM_EEPROM, PRESERVE_ADDRESS and SEGMENT_SIZE from a settings\n"
    "                          INI, read (and completed) as the program reads its own; the\n"
    "                          options above override it\n"
    "\n"
    "Messages go to standard error as the window would show them. After a read standard\n"
    "output has the parameter's row as `table show` prints it (the line of column names,\n"
    "then the row). A read-back that finds other bytes than were written prints one line\n"
    "per mismatch on standard output: the address, the bytes written and the bytes read\n"
    "back (hex), tab-separated. Exit codes: 0 done, 1 the device work failed or was\n"
    "refused, the read-back found a mismatch, or the database could not be used, 2 bad\n"
    "arguments.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli param: %s\n", message.c_str());
  return 2;
}

int RowAt(const TParamGrid& grid, long long cim) {
  for (int r = 0; r < grid.RowCount(); ++r)
    if (grid.CellInt(colCim, r) == cim) return r;
  return -1;
}

int Run(const std::vector<std::string>& argv) {
  // The sub-command word is checked before any option parsing, and the options are parsed from the
  // words after it.
  if (argv.empty() || (argv[0] != "read" && argv[0] != "write")) return Fail("expects read or write");
  const bool write = argv[0] == "write";
  // WithDeviceOptions adds the link and operation value options to the command's own.
  CliArgs args(WithDeviceOptions({"db", "cim", "value", "hex"}), {kDeviceFlag, "verify"});
  if (!args.Parse(std::vector<std::string>(argv.begin() + 1, argv.end()))) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  DeviceOptions o;
  std::string error;
  if (!ParseDeviceOptions(args, o, error)) return Fail(error);
  const auto db = args.Value("db");
  if (!db || db->empty()) return Fail("--db FILE is required");
  long long cim = 0;
  if (!args.Value("cim")) return Fail("--cim N is required");
  // --cim is checked for presence and range separately, giving distinct messages; 0..4096 is the
  // range the parameter addresses take.
  if (!args.IntValue("cim", 0, 4096, cim)) return Fail(args.Error());
  const auto value = args.Value("value");
  const auto hex = args.Value("hex");
  // Equal has_value means both or neither, and write needs exactly one of them.
  if (write && value.has_value() == hex.has_value()) return Fail("write takes one of --value TEXT and --hex HEX");
  if (!write && (value || hex)) return Fail("read takes neither --value nor --hex");
  if (!write && args.Has("verify")) return Fail("--verify goes with write only");
  // --verify only switches the read-back on; it never switches off one that --settings asked for.
  if (args.Has("verify")) o.operation.Settings.VerifyAfterWrite = true;

  TfDM dm;
  TTerminalMessages messages;
  TParamModel model(dm, messages);
  // The database is opened before any link, so a missing file stops with 1 without touching the
  // device.
  if (!OpenDatabaseForDevice(model, *db, "param")) return 1;
  TParamGrid& grid = model.ParamGrid;
  // The first row whose colCim equals the address; -1 when there is none.
  int row = RowAt(grid, cim);
  if (row < 0) return Fail("the database has no parameter at address " + std::to_string(cim));
  if (write) {
    // The parameter's size in bytes; --hex longer than this is refused, shorter is padded below.
    const int size = static_cast<int>(grid.CellInt(colMeret, row));
    std::string bytes;
    if (hex) {
      if (!ParseHex(*hex, bytes)) return Fail("malformed --hex '" + *hex + "'");
      if (static_cast<int>(bytes.size()) > size)
        return Fail("--hex gives " + std::to_string(bytes.size()) + " bytes; the parameter holds " +
                    std::to_string(size));
      // E.g. a 4-byte parameter with --hex "01 02" is written as 01 02 00 00.
      bytes = PadRight(std::move(bytes), size, '\0');
    } else if (const TValueArgumentFault fault = ParseValueArgument(*value, grid.Cell(colTipus, row), size, bytes, error);
               fault != TValueArgumentFault::None) {
      return Fail(fault == TValueArgumentFault::Form ? "--value " + error : error);
    }
    // The new bytes go into the row's current-value cell, the cell selected before the write
    // starts.
    grid.SetCell(colAktualis_ertek, row, bytes);
  }

  // The session is created only after every argument and the value have been checked.
  DeviceSession session(o, "param");
  // The result is not checked here: a link that did not come up fails the operation itself, and
  // that ends in `result`.
  session.OpenLink();
  TSingleParamOps ops(session.Obj(), model);
  std::optional<TOpResult> result;
  // The handler records the outcome, and RunUntilDone turns the event loop until it has.
  ops.OnFinished = [&](TOpResult r) { result = r; };
  // The click handlers run with this cell selected, and the read's output prints
  // grid.SelectedRow().
  grid.SelectCell(colAktualis_ertek, row);
  write ? ops.PKiirClick(o.operation) : ops.PBeolvasClick(o.operation);
  session.RunUntilDone([&] { return result.has_value(); });
  // Printed after every write, even a failed one; both print nothing when no read-back ran.
  if (write) {
    PrintVerifyMismatches(ops.LastVerify());
    ReportVerified(ops.LastVerify(), "param");
  }
  // `result` holds a value here, since RunUntilDone returned only once it did. Any outcome but
  // done gives 1.
  if (*result != TOpResult::orDone) return 1;
  // Only a successful read prints the row, the column names first.
  if (!write) PrintGridRows(grid, {grid.SelectedRow()});
  return 0;
}

const CliCommandRegistrar kRegistrar({"param", "read or write one parameter of a device", kHelp, Run});

}  // namespace
