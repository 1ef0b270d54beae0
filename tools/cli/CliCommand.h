#pragma once

#include <functional>
#include <string>
#include <vector>

// Each sub-command of paramdeck-cli registers itself from its own source file, so that
// subsystems add commands without touching the dispatcher.
struct CliCommand {
  std::string name;
  std::string summary;  // one line for the overview
  std::string help;     // full text for `paramdeck-cli NAME --help`
  // Receives the arguments after the command name; returns the process exit code.
  std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<CliCommand>& CliCommands();

struct CliCommandRegistrar {
  explicit CliCommandRegistrar(CliCommand command);
};

// A sub-command kept in another source file than its command (`table export` beside
// `table show`). The command's dispatcher runs it for an unknown sub-command name, and
// `paramdeck-cli COMMAND --help` adds its help after the command's own.
struct CliSubcommand {
  std::string command;
  std::string name;
  std::string help;
  std::function<int(const std::vector<std::string>& args)> run;
};

std::vector<CliSubcommand>& CliSubcommands();
// nullptr when none of that name is registered for the command.
const CliSubcommand* FindCliSubcommand(const std::string& command, const std::string& name);

struct CliSubcommandRegistrar {
  explicit CliSubcommandRegistrar(CliSubcommand subcommand);
};
