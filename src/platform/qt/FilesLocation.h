#pragma once

#include <filesystem>

// Where the program keeps its files (the default database, its companion INI, the settings
// INI and the log): beside the executable when the program can write there, otherwise (an
// installed program) in the per-user data folder, QStandardPaths::AppDataLocation, which is
// created when missing. Writability is tried with a real file, so that read-only mounts
// and folders the super-user cannot write either count as read-only too.
std::filesystem::path ProgramFilesDir(const std::filesystem::path& executableDir);
