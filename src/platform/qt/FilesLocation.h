#pragma once

#include <filesystem>

// Where the program keeps its files (the default database, its companion INI, the settings
// INI and the log): beside the executable when it runs from a folder of its own the user can
// write (a build tree, an unpacked copy), otherwise (an installed program) in the per-user
// data folder, QStandardPaths::AppDataLocation, which is created when missing.
//
// An installed program is told by its folder: a system program folder (IsSystemProgramDir),
// or one it cannot create files in. The first matters for the super-user, who can write
// /usr/bin but must not leave a database and a log among the system's programs. Writability
// is tried with a real file, so that read-only mounts count as read-only too.
std::filesystem::path ProgramFilesDir(const std::filesystem::path& executableDir);

// Folders that packages and administrators install programs into: /usr and everything
// under it (/usr/bin, /usr/local/bin ...), /opt/..., /bin and /sbin. Symbolic links are
// followed, so a link from such a folder to a build tree counts as the build tree.
bool IsSystemProgramDir(const std::filesystem::path& dir);
