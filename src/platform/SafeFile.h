#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Reading files of outside origin with a bound, and replacing files so that a failure never
// costs the old contents. Errors are values: each returns false and puts an English reason
// naming the path into `error`, for the caller to show or log.

// Reads the file, taking at most maxBytes + 1 bytes, so that a device or a pipe cannot make
// the reader take without end. Refuses folders, files that cannot be opened or read, and
// files holding more than maxBytes. Anything else that opens for reading (a pipe, a device)
// is read up to the bound.
bool ReadFileAtMost(const std::filesystem::path& path, size_t maxBytes, std::string& bytes, std::string& error);

// A free name beside `path` for a file that becomes `path` once complete; empty when none
// is found.
std::string WorkPathBeside(const std::string& path);

// Gives a finished file its name, never replacing a file of that name (an exclusive rename,
// else a hard link, else a check and a rename on file systems that have neither).
bool MoveNoReplace(const std::string& from, const std::string& to);

// What replacing a file does with a symbolic link as the path's last component.
enum class TLinkPolicy {
  lpFollow,  // the link stays and its target is replaced (the program's own INI files)
  lpRefuse,  // refused, naming the link: an output named by the user is never written
             // through a link, which could aim it at any file the writer may write
};

// Replaces the file's contents with `bytes`: a new temporary file beside it, created
// exclusively under a unique name (nothing already there is followed or reused), written,
// flushed to disk, given the old file's permissions and renamed over it. A symbolic link at
// `path` stays and its target is replaced, unless `links` refuses it. Only regular files are replaced: a folder, a
// device or a pipe at `path` is refused. A file the user may not write is refused, and so
// is a folder nobody may create files in: there is no rewriting in place, which a crash or a
// full disk could leave half done.
bool ReplaceFile(const std::filesystem::path& path, std::string_view bytes, std::string& error,
                 TLinkPolicy links = TLinkPolicy::lpFollow);
