// `paramdeck-cli fleet run`, `status` and `report`: a change written to many devices that
// dial in to the device server, recorded in a store that survives the program.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "CliArgs.h"
#include "CliCommand.h"
#include "CliLink.h"
#include "CliTable.h"
#include "DeviceSession.h"
#include "files/GridExport.h"
#include "files/ValueFile.h"
#include "fleet/FleetChange.h"
#include "fleet/FleetOperation.h"
#include "fleet/FleetReport.h"
#include "fleet/FleetStore.h"
#include "fleet/FleetTargets.h"
#include "log/logUnit.h"
#include "params/ParamModel.h"
#include "platform/Cp1250.h"
#include "platform/SafeFile.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtTimer.h"
#include "server/ZEBTCPServer.h"

namespace {

// The help registered for `fleet` with Dispatch below. The exit codes it promises come from Fail
// (2, bad arguments), Unusable (1, a file, the store or the port could not be used) and the
// operation's own exit code at the end of Run.
constexpr const char* kHelp =
    "paramdeck-cli fleet run --server-port P --db FILE --store FILE\n"
    "                        (--values FILE | --image FILE | --set CIM=VALUE ...)\n"
    "                        (--targets A,B,C-D | --targets-file FILE | --all-connecting)\n"
    "                        [--group-size N] [--max-failed K] [--parallel N] [--verify]\n"
    "                        [--write-all] [--timeout S] [OPTIONS of table write]\n"
    "paramdeck-cli fleet status --store FILE [--format text|csv|json]\n"
    "paramdeck-cli fleet report --store FILE --format csv|xlsx|html --out FILE\n"
    "  run: listens on P (0 = any free port, printed as \"device server listening on port N\")\n"
    "  and works each target as soon as it dials in, with an engine of its own: a whole\n"
    "  read (the snapshot before), the comparison with the change, the single-parameter\n"
    "  writes of what differs (the device-address rows left out while --preserve-address is\n"
    "  1), with --verify the read-back, and a whole read afterwards (the snapshot after).\n"
    "  --write-all writes every parameter of the change instead, those the device holds\n"
    "  already included (for --set the named ones, for a value file or an image every\n"
    "  parameter of the table); a device written so ends as done even when nothing differed.\n"
    "  The change: a value file as loading reads it, a raw image, or parameters by address,\n"
    "  each value written as a value file holds it for the parameter's type (--set may be\n"
    "  repeated). Targets are device addresses; --all-connecting takes every device that\n"
    "  dials in until the timeout or SIGINT. Devices form groups of N in the order they\n"
    "  dial in; a group starts once the one before has ended, and none starts any more once\n"
    "  more than K devices of a group failed. --parallel bounds the devices worked at once;\n"
    "  --timeout ends the run after S seconds, targets never seen as not-seen. A device that\n"
    "  drops its connection is taken up again from its read when it dials in again.\n"
    "  One line per device state change and a progress line go to standard error. SIGINT\n"
    "  lets the devices in progress finish their current step and stops. The store (one\n"
    "  SQLite file) keeps every result as it happens; running the same operation on it again\n"
    "  resumes it: done, unchanged and failed devices stay, the others are redone from their\n"
    "  read. OPTIONS: --read-timeout, --write-timeout, --repeat, --arm-eeprom, --segment-size,\n"
    "  --preserve-address, --gprs-timeouts, --settings, as for `table write`.\n"
    "  Exit codes: 0 every target done or unchanged, 1 otherwise (or a file could not be\n"
    "  used), 2 bad arguments.\n"
    "  status: one line per device in address order; csv has the header\n"
    "  address,remote,state,started,ended,changed,verified,message (states pending, working,\n"
    "  done, unchanged, failed, not-seen; times ISO 8601 in UTC; changed = parameters\n"
    "  written; verified yes, no or empty when not asked).\n"
    "  report: each device with its remote address, state, start and end, verification,\n"
    "  message and the parameters changed (before -> after; with --write-all those written\n"
    "  with the value the device held are not listed), as csv, xlsx or html.\n";

// Used for every argument error, so each of them ends the command with exit code 2 after one line
// on standard error.
int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli fleet: %s\n", message.c_str());
  return 2;
}

// Same line format as Fail but exit code 1, for a store, report file or server port that cannot be
// used once the arguments themselves were valid.
int Unusable(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli fleet: %s\n", message.c_str());
  return 1;
}

// Wall-clock milliseconds since the Unix epoch. Run hands this function to the fleet context as
// its source of time.
int64_t NowUtcMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Resolves the path against the working directory and normalises it, e.g. "data/../p.db" run in
// /home/u gives "/home/u/p.db". On a filesystem error the path is kept exactly as typed.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  const auto p = std::filesystem::absolute(path, ec);
  return ec ? path : p.lexically_normal().string();
}

// Exactly one of the three target forms must be given: the sum counts each form present, so
// --targets together with --all-connecting gives 2 and is refused. Errors from the list or file
// parsers get the option's name in front.
bool ParseTargets(const CliArgs& args, TFleetTargets& targets, std::string& error) {
  const int given = int(args.Value("targets").has_value()) + int(args.Value("targets-file").has_value()) +
                    int(args.Has("all-connecting"));
  if (given != 1) return error = "choose one of --targets A,B,C-D, --targets-file FILE and --all-connecting", false;
  // The assignment yields true, so this both marks the run as taking every device that dials in
  // and reports success; Addresses stays empty.
  if (args.Has("all-connecting")) return targets.AllConnecting = true;
  if (const auto list = args.Value("targets")) {
    if (!ParseTargetList(*list, targets.Addresses, error)) return error = "--targets: " + error, false;
    return true;
  }
  std::string contents, why;
  // The target file is read only up to 16 << 20 = 16,777,216 bytes; a larger or unreadable file
  // fails with the reader's reason.
  if (!ReadFileAtMost(*args.Value("targets-file"), 16 << 20, contents, why))
    return error = "--targets-file: " + why, false;
  if (!ParseTargetFile(contents, targets.Addresses, error)) return error = "--targets-file: " + error, false;
  return true;
}

// Any number of --set options counts as one change form, so --values with two --set gives 2 and is
// refused. On success change.Kind says which form was chosen.
bool ParseChange(const CliArgs& args, TFleetChange& change, std::string& error) {
  const std::vector<std::string> sets = args.Values("set");
  const int given = int(args.Value("values").has_value()) + int(args.Value("image").has_value()) + int(!sets.empty());
  if (given != 1) return error = "choose one of --values FILE, --image FILE and --set CIM=VALUE", false;
  if (const auto values = args.Value("values")) {
    if (values->empty()) return error = "--values needs a file name", false;
    change.Kind = TChangeKind::ckValues;
    change.ValuesPath = Absolute(*values);
    return true;
  }
  // Only the kind is recorded here; Run reads the image bytes into change.Image after the other
  // arguments have been checked.
  if (args.Value("image")) {
    change.Kind = TChangeKind::ckImage;
    return true;
  }
  change.Kind = TChangeKind::ckSet;
  // Addresses already named; a second --set for the same address is refused rather than overriding
  // the first.
  std::set<int64_t> seen;
  for (const std::string& s : sets) {
    const size_t eq = s.find('=');
    long long cim = -1;
    try {
      size_t used = 0;
      // The part before the first '=' must be a whole integer: `used` must reach `eq`. "12x=5"
      // stops at 2 of 3 characters and becomes -1; a text without '=' is never parsed and stays
      // -1.
      if (eq != std::string::npos) cim = std::stoll(s.substr(0, eq), &used);
      if (used != eq) cim = -1;
    } catch (...) {
      cim = -1;
    }
    // Both the missing '=' case and a non-number reach this check as -1. The range 0..4096 is the
    // one `param --cim` accepts.
    if (cim < 0 || cim > 4096) return error = "--set takes CIM=VALUE with CIM an address 0..4096, not '" + s + "'", false;
    if (!seen.insert(cim).second) return error = "--set names address " + std::to_string(cim) + " twice", false;
    // eq is a real position here because cim >= 0 needs a parsed prefix. The value is everything
    // after the first '=', so "7=a=b" sets address 7 to "a=b", and "7=" sets it to an empty text.
    change.Sets.push_back({cim, s.substr(eq + 1)});
  }
  return true;
}

// Copies the parser's message into `error`, so that Run can chain the four numeric options with ||
// and stop at the first bad one.
bool Int(CliArgs& args, const char* name, long long min, long long max, long long& out, std::string& error) {
  if (!args.IntValue(name, min, max, out)) return error = args.Error(), false;
  return true;
}

// One line per device state change. The remote address is shown only while working, the written
// count and the verification only for done or failed, and the code (when non-zero) and message
// only for failed; the stored message is converted from CP1250 to UTF-8 for the terminal.
void PrintDevice(const TFleetDevice& d) {
  std::string line = "paramdeck-cli fleet: device " + std::to_string(d.Address) + ": " + FleetStateName(d.State);
  if (d.State == TFleetState::fsWorking && !d.RemoteHost.empty()) line += " (" + RemoteText(d) + ")";
  if (d.State == TFleetState::fsDone || d.State == TFleetState::fsFailed) {
    line += ", " + std::to_string(d.Written) + " written";
    if (d.Verified != TVerified::vNotAsked) line += std::string(", verified ") + VerifiedText(d.Verified);
  }
  if (d.State == TFleetState::fsFailed) {
    if (d.ErrorCode != 0) line += ", code " + std::to_string(d.ErrorCode);
    line += ": " + Cp1250ToUtf8(d.Message);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

// "Ended" is the sum of the four final states, e.g. 3 done, 1 unchanged, 2 failed and 0 not seen
// of 10 targets prints "6 of 10 ended". The flush puts each line out as it is made.
void PrintProgress(const TFleetProgress& p) {
  std::fprintf(stderr,
               "paramdeck-cli fleet: progress: %d of %d ended (%d done, %d unchanged, %d failed, %d not seen), %d "
               "working, %d pending\n",
               p.Done + p.Unchanged + p.Failed + p.NotSeen, p.Targets, p.Done, p.Unchanged, p.Failed, p.NotSeen,
               p.Working, p.Pending);
  std::fflush(stderr);
}

// Checks every argument and file before the store is opened. It then starts the operation, opens
// the listening socket and turns the event loop until the operation finishes or is stopped. The
// exit code comes from the operation unless the store failed.
int Run(const std::vector<std::string>& argv) {
  // The same device options as `table write`, plus the fleet's own; kDeviceFlag is the
  // --gprs-timeouts flag.
  CliArgs args({"server-port", "db", "store", "values", "image", "set", "targets", "targets-file", "group-size",
                "max-failed", "parallel", "timeout", "read-timeout", "write-timeout", "repeat", "arm-eeprom",
                "segment-size", "preserve-address", "settings"},
               {"all-connecting", "verify", "write-all", kDeviceFlag});
  if (!args.Parse(argv)) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  // Checked before ParseDeviceOptions: a fleet always works through the device server, so the port
  // is required here.
  if (!args.Value("server-port")) return Fail("--server-port P is required");
  DeviceOptions o;
  std::string error;
  if (!ParseDeviceOptions(args, o, error)) return Fail(error);
  const auto db = args.Value("db");
  const auto storePath = args.Value("store");
  if (!db || db->empty()) return Fail("--db FILE is required");
  if (!storePath || storePath->empty()) return Fail("--store FILE is required");
  TFleetDefinition def;
  def.Database = Absolute(*db);
  if (!ParseChange(args, def.Change, error) || !ParseTargets(args, def.Targets, error)) return Fail(error);
  // Where IntValue does not store a value, these starting values are what go into the fleet
  // options below.
  long long groupSize = 0, maxFailed = -1, parallel = 0, timeout = 0;
  if (!Int(args, "group-size", 1, 1000000, groupSize, error) || !Int(args, "max-failed", 0, 1000000, maxFailed, error) ||
      !Int(args, "parallel", 1, 1000000, parallel, error) || !Int(args, "timeout", 0, 31 * 24 * 3600, timeout, error))
    return Fail(error);
  TFleetOptions& fo = def.Options;
  fo.Device = o.operation;
  // --verify can only switch the read-back on; without it, the value that --settings or the device
  // options gave is kept.
  if (args.Has("verify")) fo.Device.Settings.VerifyAfterWrite = true;
  // Without --write-all only the parameters that differ from the device's snapshot are written.
  fo.OnlyDifferent = !args.Has("write-all");
  fo.GroupSize = static_cast<int>(groupSize);
  fo.MaxFailed = static_cast<int>(maxFailed);
  fo.Parallel = static_cast<int>(parallel);
  // The product is taken in long long: the bound 31 * 24 * 3600 = 2,678,400 s gives at most
  // 2,678,400,000 ms.
  fo.TimeoutMs = timeout * 1000;

  // The image is read only for an image change, and a failure returns 1 without a Fail line of its
  // own.
  if (def.Change.Kind == TChangeKind::ckImage &&
      ReadImageArgument(args, "fleet", def.Change.Image) == TImageArgument::Unusable)
    return 1;
  // The parameter table is opened to load a value file and to check the change against its rows,
  // all before the store is opened.
  TfDM dm;
  TTerminalMessages messages;
  TParamModel table(dm, messages);
  if (!OpenDatabaseForDevice(table, *db, "fleet")) return 1;
  if (def.Change.Kind == TChangeKind::ckValues && !ReadValueFile(table.ParamGrid, def.Change.ValuesPath, messages))
    return 1;
  if (!CheckChange(def.Change, table.ParamGrid, error)) return Fail(error);

  // Opened with true here, while status and report open the store with false.
  auto store = OpenSqliteFleetStore(*storePath, true, error);
  if (!store) return Unusable("the store cannot be used: " + error);

  // Lives until Run returns, so a SIGINT during the run sets the abort flag that the loop below
  // polls instead of ending the program at once.
  TInterruptAsAbort interrupt;
  QtClock clock;
  QtTimerFactory timers;
  // The server's own lines for each connection would drown the devices' lines.
  TNaplo quiet(clock);
  CliServer server = MakeServer(timers, quiet, o.link);
  // With no log writer the server's per-connection lines are not written; only PrintDevice and
  // PrintProgress report.
  server.server->LogWriter = nullptr;
  // Port 0 is allowed (any free port); ReportListening then prints the port actually bound.
  server.server->SetPort(o.link.port);
  // The context holds references to these locals, which all outlive op within Run.
  TFleetContext ctx{clock, timers, *server.server, dm, def, NowUtcMs};
  TFleetOperation op(ctx, *store);
  op.OnDeviceChange = [](const TFleetDevice& d) { PrintDevice(d); };
  TFleetProgress last;
  // Prints only when a count other than Pending or Targets changed, so a change in Pending alone
  // prints nothing. `last` is updated on every call.
  op.OnProgress = [&last](const TFleetProgress& p) {
    if (p.Done != last.Done || p.Unchanged != last.Unchanged || p.Failed != last.Failed ||
        p.NotSeen != last.NotSeen || p.Working != last.Working)
      PrintProgress(p);
    last = p;
  };
  // The operation is started before the server listens; if listening then fails, the started
  // operation is stopped before returning 1.
  if (!op.Start(error)) return Unusable(error);
  server.server->SetActive(true);
  // SetActive(true) does not report failure itself; Active() still being false means the port
  // could not be opened.
  if (!server.server->Active()) {
    op.Stop();
    return Unusable("the device server cannot listen on port " + std::to_string(o.link.port));
  }
  ReportListening(server, "fleet");
  PrintProgress(op.Progress());
  bool stopAsked = false;
  // stopAsked makes op.Stop() run once, however many times the abort flag is seen raised. The loop
  // ends only when op.Finished() holds.
  RunUntil(
      [&] {
        if (TInterruptAsAbort::Raised() && !stopAsked) {
          stopAsked = true;
          std::fprintf(stderr, "paramdeck-cli fleet: interrupted; the devices in progress finish their step\n");
          op.Stop();
        }
        return op.Finished();
      },
      INT32_MAX);
  PrintProgress(op.Progress());
  // A store write failure takes precedence over the operation's exit code and gives 1 with the
  // store's error.
  if (op.EndReason() == TFleetEnd::feStoreFailed) return Unusable("the store could not be written: " + op.StoreError());
  server.server->SetActive(false);
  return op.ExitCode();
}

// Parses the arguments of status or report, which need --store FILE; false after a message.
bool ParseStoreArguments(CliArgs& args, const std::vector<std::string>& argv) {
  // The comma drops Fail's 2 and returns false; callers then return 2 themselves.
  if (!args.Parse(argv)) return Fail(args.Error()), false;
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'"), false;
  const auto path = args.Value("store");
  if (!path || path->empty()) return Fail("--store FILE is required"), false;
  return true;
}

// The store --store names; null with the exit code in `code` after a message.
std::unique_ptr<TFleetStore> OpenNamedStore(const CliArgs& args, int& code) {
  std::string error;
  // Opened with false, unlike `fleet run`.
  auto store = OpenSqliteFleetStore(*args.Value("store"), false, error);
  // Unusable prints the error and gives 1, which the caller returns.
  if (!store) code = Unusable(error);
  return store;
}

int Status(const std::vector<std::string>& argv) {
  CliArgs args({"store", "format"}, {});
  int code = 0;
  if (!ParseStoreArguments(args, argv)) return 2;
  // Without --format the text form is used.
  const std::string format = args.Value("format").value_or("text");
  if (format != "text" && format != "csv" && format != "json")
    return Fail("--format takes text, csv or json, not '" + format + "'");
  auto store = OpenNamedStore(args, code);
  if (!store) return code;
  const auto devices = store->Devices();
  // csv and json are chosen by name; any other accepted format (only "text" remains) gives the
  // text form.
  const std::string out = format == "csv"    ? FleetStatusCsv(devices)
                          : format == "json" ? FleetStatusJson(devices)
                                             : FleetStatusText(devices);
  // Written with fwrite, so the text goes out byte for byte.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

int Report(const std::vector<std::string>& argv) {
  CliArgs args({"store", "format", "out"}, {});
  int code = 0;
  if (!ParseStoreArguments(args, argv)) return 2;
  const auto format = args.Value("format");
  if (!format) return Fail("--format csv|xlsx|html is required");
  // The check also keeps `kind` meaningful: only these three names reach FleetReportFormatOf, and
  // *kind is used without a check below.
  if (*format != "csv" && *format != "xlsx" && *format != "html")
    return Fail("--format takes csv, xlsx or html, not '" + *format + "'");
  const std::optional<TFleetReportFormat> kind = FleetReportFormatOf(*format);
  const auto out = args.Value("out");
  if (!out || out->empty()) return Fail("--out FILE is required");
  auto store = OpenNamedStore(args, code);
  if (!store) return code;
  std::string bytes, error;
  if (!FleetReportBytes(store->Devices(), *kind, bytes, error)) return Unusable("the report could not be made: " + error);
  // The report is built fully in memory first, so a failure while making it leaves --out
  // untouched.
  if (!ReplaceFile(*out, bytes, error)) return Unusable(error);
  return 0;
}

int Dispatch(const std::vector<std::string>& argv) {
  if (argv.empty()) return Fail("run, status or report? (paramdeck-cli fleet --help)");
  // The sub-command word is dropped; the rest is parsed by the sub-command's own CliArgs.
  const std::vector<std::string> rest(argv.begin() + 1, argv.end());
  if (argv[0] == "run") return Run(rest);
  if (argv[0] == "status") return Status(rest);
  if (argv[0] == "report") return Report(rest);
  return Fail("unknown sub-command '" + argv[0] + "' (run, status or report)");
}

// Registers `fleet` with its one-line summary, the help and Dispatch.
const CliCommandRegistrar kRegistrar({"fleet", "change, verify and record many devices as they dial in", kHelp,
                                      Dispatch});

}  // namespace
