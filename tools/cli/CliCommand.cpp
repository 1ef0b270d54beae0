/*
 * Keeps the command and sub-command registries that registrar objects fill from their own source
 * files. Each vector is a function-local static, built on first use, so a registrar that runs
 * during another file's static initialisation still finds it ready.
 */
#include "CliCommand.h"

#include <utility>

std::vector<CliCommand>& CliCommands() {
  static std::vector<CliCommand> commands;
  return commands;
}

CliCommandRegistrar::CliCommandRegistrar(CliCommand command) { CliCommands().push_back(std::move(command)); }

std::vector<CliSubcommand>& CliSubcommands() {
  static std::vector<CliSubcommand> subcommands;
  return subcommands;
}

// The search is linear and returns the first match, so of two entries with the same command and
// name the one registered earlier wins.
const CliSubcommand* FindCliSubcommand(const std::string& command, const std::string& name) {
  for (const auto& s : CliSubcommands())
    if (s.command == command && s.name == name) return &s;
  return nullptr;
}

CliSubcommandRegistrar::CliSubcommandRegistrar(CliSubcommand subcommand) {
  CliSubcommands().push_back(std::move(subcommand));
}
