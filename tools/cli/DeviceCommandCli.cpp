// `paramdeck-cli command`: one of the button panel's device commands.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CliArgs.h"
#include "CliCommand.h"
#include "DeviceSession.h"
#include "deviceops/DeviceCommands.h"
#include "deviceops/ObjController.h"

namespace {

constexpr const char* kHelp =
    "paramdeck-cli command - send a device command\n"
    "\n"
    "Usage:\n"
    "  paramdeck-cli command (CSYSI|CSYRS|CSYRP) LINK [--address A]\n"
    "\n"
    "CSYSI asks the device who it is, CSYRS restarts it, CSYRP makes it read its parameters\n"
    "again. The command goes bare (five letters) to device address A (1..4294967295, default\n"
    "1; above 255 in a ZEBW frame), asking for an acknowledgement, exactly as the desktop\n"
    "program's buttons send it. LINK is as for `request`; the link is opened as the connection\n"
    "panel opens it.\n"
    "\n"
    "Exit codes: 0 the device acknowledged the command, 1 it did not, 2 bad arguments.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "paramdeck-cli command: %s\n", message.c_str());
  return 2;
}

int Run(const std::vector<std::string>& argv) {
  const struct {
    const char* name;
    TDeviceCommand command;
  } commands[] = {{"CSYSI", TDeviceCommand::dcIdentify},
                  {"CSYRS", TDeviceCommand::dcRestart},
                  {"CSYRP", TDeviceCommand::dcReloadParameters}};
  // The device command name must come first, before any option.
  if (argv.empty()) return Fail("expects CSYSI, CSYRS or CSYRP");
  // The match is exact and case-sensitive, so "csysi" is refused.
  const auto* chosen = std::find_if(std::begin(commands), std::end(commands), [&](const auto& c) { return argv[0] == c.name; });
  if (chosen == std::end(commands)) return Fail("unknown command '" + argv[0] + "' (CSYSI, CSYRS or CSYRP)");
  // Only --address is added to the LINK options, and there are no flags.
  CliArgs args(WithLinkOptions({"address"}), {});
  if (!args.Parse(std::vector<std::string>(argv.begin() + 1, argv.end()))) return Fail(args.Error());
  if (!args.Positional().empty()) return Fail("unexpected argument '" + args.Positional()[0] + "'");
  DeviceOptions o;
  std::string error;
  if (!ParseDeviceOptions(args, o, error)) return Fail(error);

  DeviceSession session(o, "command");
  session.OpenLink();
  TZEBComms& comms = session.Obj().Comms();
  bool acknowledged = false;
  // The earlier handler is kept and called from the new one, so the session's own handling of
  // incoming data continues.
  const TOnIncoming_tagged onRead = comms.OnRead;
  comms.OnRead = [&](const std::string& s, uint16_t code, int tag) {
    // Any CSYAC seen while waiting counts as the acknowledgement.
    if (s == "CSYAC") acknowledged = true;
    if (onRead) onRead(s, code, tag);
  };
  SendDeviceCommand(session.Obj(), chosen->command);
  // The wait has no bound of its own and ends when the engine's queue is empty; acknowledged is
  // read only after that.
  session.RunUntilDone([&] { return comms.QueueCount() == 0; });
  if (!acknowledged) {
    // A missing acknowledgement gives exit code 1, which the help text keeps apart from 2 for bad
    // arguments.
    std::fprintf(stderr, "paramdeck-cli command: the device did not acknowledge %s\n", chosen->name);
    return 1;
  }
  return 0;
}

// This static object registers the command at start-up, before the dispatcher runs.
const CliCommandRegistrar kRegistrar({"command", "send CSYSI, CSYRS or CSYRP to a device", kHelp, Run});

}  // namespace
