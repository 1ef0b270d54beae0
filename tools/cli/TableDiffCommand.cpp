// `paramdeck-cli table diff`: which parameters differ between a device (or a dump) and a
// value file, a second dump or the defaults, so that a production line can ask "is this
// device set as the file says?". The comparison is the desktop program's "Összehasonlítás".

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliLink.h"
#include "CliTable.h"
#include "DeviceSession.h"
#include "deviceops/DeviceCompare.h"
#include "files/ValueCompare.h"
#include "files/ValueFile.h"
#include "log/logUnit.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"
#include "platform/qt/QtTimer.h"

namespace {

// Compares parameter values between two sides and prints the rows that differ. Run first decides
// the form. With a LINK, the device is compared with exactly one of values, image or defaults.
// Without one, a dump is compared with exactly one of values, a second dump or defaults. The
// database is opened and the other side is built before the device or the first dump is read.
// CompareValues does the comparing, and Report prints the differences and the rows it could not
// compare, either of which gives exit code 1.
constexpr const char* kHelp =
    "paramdeck-cli table diff LINK --db FILE (--values FILE | --image FILE | --defaults) [OPTIONS]\n"
    "paramdeck-cli table diff --db FILE --image FILE (--values FILE | --image2 FILE | --defaults)\n"
    "  Compares the parameters of the database FILE on two sides and prints one line per\n"
    "  parameter whose values differ: its Cim, its Leiras, this side's value and the other\n"
    "  side's value, tab-separated, the values as a value file writes them (numbers, the\n"
    "  text, \"001 020 255 \", bits \"10100000\"; the bytes as \"%.3d \" on both sides when\n"
    "  those forms alone would look the same). The last line is `different=<n>`.\n"
    "  Two values are the same when the bytes a write would send are: the parameter's\n"
    "  first Meret bytes, short values padded with zero bytes. Nothing is written anywhere.\n"
    "  LINK form: this side is the device, read whole as \"Teljes olvasás\" reads it (LINK\n"
    "  and OPTIONS as for `param`); the other side is the value file --values FILE (read as\n"
    "  \"Betöltés INI-ből\" would load it), the dump --image FILE, or the defaults\n"
    "  (Alapertek) with --defaults.\n"
    "  File form: this side is the dump --image FILE; the other side --values FILE,\n"
    "  --image2 FILE or --defaults.\n"
    "  A parameter the value file has no form for (a type other than the six) is left out:\n"
    "  loading the file would not change it. A parameter that cannot be compared (beyond\n"
    "  what a whole read covers, which is bytes 0..255 with --arm-eeprom 0, or outside the\n"
    "  image) is named on standard error and makes the exit code 1.\n"
    "  Exit codes: 0 nothing differs, 1 something differs or could not be compared, or the\n"
    "  device, database or a file could not be used (then without the different= line),\n"
    "  2 bad arguments.\n";

// Bad arguments: exit code 2.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table diff: %s\n", message.c_str());
  return 2;
}

// Same message format as Fail but exit code 1, for a device or file that could not be used rather
// than a bad argument.
int Unusable(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli table diff: %s\n", message.c_str());
  return 1;
}

// Each printed cell goes through PrintableText first and is then converted from code page 1250 to
// UTF-8 for the terminal.
std::string Field(const std::string& cp1250) { return Cp1250ToUtf8(PrintableText(cp1250, true)); }

// Any reason other than ncOutsideImage is reported as lying beyond a whole read.
const char* ReasonText(TNotCompared reason) {
  return reason == TNotCompared::ncOutsideImage ? "it does not fit the EEPROM image"
                                                : "it lies beyond what a whole read covers";
}

// Differences are written in one block and flushed before the not-compared lines go to standard
// error. Example: two differing rows and one row outside the image give two lines, then
// "different=2", one stderr line, and a return of 1; an empty comparison prints "different=0" and
// returns 0.
int Report(const TValueComparison& c) {
  std::string out;
  for (const TValueDifference& d : c.Different)
    out += std::to_string(d.Cim) + "\t" + Field(d.Leiras) + "\t" + Field(d.ThisText) + "\t" + Field(d.OtherText) + "\n";
  out += "different=" + std::to_string(c.Different.size()) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  for (const TRowNotCompared& n : c.NotCompared)
    std::fprintf(stderr, "paramdeck-cli table diff: %lld (%s) not compared: %s\n", static_cast<long long>(n.Cim),
                 Field(n.Leiras).c_str(), ReasonText(n.Reason));
  return c.Different.empty() && c.NotCompared.empty() ? 0 : 1;
}

// Reads at most TEepromImage::kSize bytes, and a larger or unreadable file fails with the reason.
// A shorter dump is written from address 0, and the rest of the image stays as Clear left it.
bool ReadDump(const std::string& path, TEepromImage& image) {
  std::string bytes, why;
  if (!ReadFileAtMost(path, TEepromImage::kSize, bytes, why)) {
    std::fprintf(stderr, "paramdeck-cli table diff: the image file cannot be used: %s\n", why.c_str());
    return false;
  }
  image.Clear();
  image.Write(0, bytes);
  return true;
}

// The LINK form is chosen as soon as any link option has a value; WithLinkOptions({}) gives just
// the link option names.
bool LinkGiven(const CliArgs& args) {
  for (const std::string& name : WithLinkOptions({}))
    if (args.Value(name)) return true;
  return false;
}

int Run(const std::vector<std::string>& argv) {
  // Device options include the link options, so one parser accepts both forms, and the form is
  // decided only after parsing.
  CliArgs args(WithDeviceOptions({"db", "values", "image", "image2"}), {kDeviceFlag, "defaults"});
  if (!args.Parse(argv)) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  const auto db = args.Value("db");
  if (!db || db->empty()) return Fail("--db FILE is required");
  const auto values = args.Value("values");
  const auto image = args.Value("image");
  const auto image2 = args.Value("image2");
  // A file option given with an empty name fails here, before any form checks.
  for (const auto& file : {values, image, image2})
    if (file && file->empty()) return Fail("the file options need a file name");
  const bool defaults = args.Has("defaults");
  const bool link = LinkGiven(args);

  DeviceOptions o;
  std::string error;
  if (link) {
    if (image2) return Fail("--image2 goes with the file form (no LINK)");
    // The three choices are counted, so giving two of them fails just as giving none does.
    if (int(values.has_value()) + int(image.has_value()) + int(defaults) != 1)
      return Fail("compare the device with one of --values FILE, --image FILE and --defaults");
    if (!ParseDeviceOptions(args, o, error)) return Fail(error);
  } else {
    // In the file form, any device option or flag is refused rather than ignored.
    for (const std::string& name : WithDeviceOptions({}))
      if (args.Value(name)) return Fail("--" + name + " goes with LINK only");
    if (args.Has(kDeviceFlag)) return Fail(std::string("--") + kDeviceFlag + " goes with LINK only");
    if (!image) return Fail("give LINK to compare the device, or --image FILE to compare a dump");
    if (int(values.has_value()) + int(image2.has_value()) + int(defaults) != 1)
      return Fail("compare the dump with one of --values FILE, --image2 FILE and --defaults");
  }

  TfDM dm;
  TTerminalMessages messages;
  TParamModel model(dm, messages);
  // The database is opened before any file is read; if it cannot be used the exit code is 1.
  if (!OpenDatabaseForDevice(model, *db, "table diff")) return 1;
  const TParamGrid& grid = model.ParamGrid;

  // The other side, read before the device is asked anything.
  TValueSide other;
  if (values) {
    auto read = ReadValueFile(grid, *values, messages);
    // ReadValueFile yields nothing on failure, and its messages have gone through messages.
    if (!read) return 1;
    other = ValueFileSide(std::move(*read));
  } else if (defaults) {
    other = DefaultsSide();
  } else {
    TEepromImage dump;
    // The same dump reader serves --image in the LINK form and --image2 in the file form.
    if (!ReadDump(link ? *image : *image2, dump)) return 1;
    other = ImageSide(dump);
  }

  // File form: the first side is the --image dump, read after the other side, so both files must
  // be usable before anything is compared.
  if (!link) {
    TEepromImage dump;
    if (!ReadDump(*image, dump)) return 1;
    return Report(CompareValues(grid, ImageSide(dump), other));
  }

  TInterruptAsAbort interrupt;
  DeviceSession session(o, "table diff");
  // If the link does not open, the tool reports an interruption before the device was read and
  // exits 1.
  if (!session.OpenLink()) return Unusable("interrupted before the device was read");
  TDeviceCompare compare(session.Obj(), model, session.Timers());
  std::optional<TOpResult> result;
  compare.OnFinished = [&](TOpResult r) { result = r; };
  // The compare reads the device with the chosen operation and reports its end once through
  // OnFinished; the session's loop runs until then.
  compare.Start(o.operation);
  session.RunUntilDone([&] { return result.has_value(); });
  // Any result other than orDone exits 1 without a different= line, so a partial read is never
  // compared.
  if (*result != TOpResult::orDone) return Unusable("the device could not be read whole; nothing was compared");
  return Report(CompareValues(grid, compare.DeviceSide(), other));
}

// Registered as "diff" under table, and reached through table's fallback lookup.
const CliSubcommandRegistrar kDiff({"table", "diff", kHelp, Run});

}  // namespace
