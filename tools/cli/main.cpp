/*
 * Dispatches the command line to the registered commands. With no arguments it prints the command
 * overview to standard error and exits 2. With --help, -h or help it prints the overview and then
 * every command's help to standard output. Otherwise it runs the command named by the first
 * argument with the remaining arguments. A --help anywhere after a command name shows that
 * command's help instead of running it.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CliCommand.h"

namespace {

void PrintOverview(std::FILE* out) {
  std::fprintf(out,
               "paramdeck-cli - the ParamDeck core from a terminal\n"
               "\n"
               "Usage: paramdeck-cli COMMAND [OPTIONS] [ARGUMENTS]\n"
               "       paramdeck-cli COMMAND --help\n"
               "\n"
               "Commands:\n");
  // A sorted copy, so the overview lists commands by name whatever order they were registered in.
  std::vector<CliCommand> commands = CliCommands();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& c : commands) std::fprintf(out, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
}

// A command's help, then that of its sub-commands kept in other source files.
void PrintHelp(const CliCommand& c) {
  std::printf("%s", c.help.c_str());
  for (const auto& s : CliSubcommands())
    if (s.command == c.name) std::printf("\n%s", s.help.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintOverview(stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverview(stdout);
    // The full help follows registration order, unlike the sorted overview printed just above it.
    for (const auto& c : CliCommands()) {
      std::printf("\n");
      PrintHelp(c);
    }
    return 0;
  }
  for (const auto& c : CliCommands()) {
    if (c.name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Checked before run, so a command never receives --help, not even as the value of one of its
    // options.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
      PrintHelp(c);
      return 0;
    }
    return c.run(rest);
  }
  // An unknown command exits 2, like other bad arguments.
  std::fprintf(stderr, "paramdeck-cli: unknown command '%s' (see paramdeck-cli --help)\n", args[0].c_str());
  return 2;
}
