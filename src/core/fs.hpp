#pragma once
// File helpers shared by everything that reads or writes the program's files.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::core {

// The user's home directory: $HOME, else the password database.
Result<std::string> HomeDir();

Result<std::string> ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Writes data to a temporary file beside path, flushes it to disk and
// renames it over path, so readers see the old file or the new one, never a
// part. The file gets the given mode.
Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode);

// A file written piece by piece into a temporary file beside its path and
// renamed over the path by Commit, so a failed or cut write leaves no part
// behind and an existing file at the path stays as it was until then.
// Destroyed without Commit, the temporary file is removed.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();
  // Creates the temporary file; the final file gets the mode.
  Error Open(const std::string& path, unsigned mode);
  Error Write(std::string_view data);
  // Flushes, closes and renames over the path.
  Error Commit();
  // Closes and removes the temporary file (nothing when already done).
  void Abandon();
  std::int64_t Written() const { return written_; }

 private:
  std::string path_, tmp_;
  int fd_ = -1;
  std::int64_t written_ = 0;
};

// The process's file-creation mask.
unsigned CurrentUmask();

// Creates dir and its parents with the given mode (existing ones are kept).
Error MkdirAll(const std::string& dir, unsigned mode);

// Creates dir and its parents (mode 0700) for files that hold secrets, and
// takes group and other permissions away from dir when it already exists
// and belongs to the user.
Error EnsurePrivateDir(const std::string& dir);

// Writes all of data to fd, again after an interrupted or short write; the
// errno of a failure, else 0.
int WriteAll(int fd, std::string_view data);

// The system's text for an errno value in the lower-case wording Go uses
// ("no such file or directory").
std::string ErrnoText(int err);

// A text of the last error of a system call, as Go words it for the path
// ("open /x: no such file or directory").
std::string PathError(const char* op, const std::string& path, int err);

}  // namespace kov::core
