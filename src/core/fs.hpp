#pragma once
// File helpers shared by everything that reads or writes the program's files.
#include <memory>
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

// A file written piece by piece the way WriteFileAtomic writes it: into a
// temporary file beside path, renamed over path by Commit. Until then path
// is untouched; an AtomicFile destroyed without Commit removes its
// temporary file.
class AtomicFile {
 public:
  // Fails with the open error of path ("open /x/y: no such file or
  // directory") when the temporary file cannot be made.
  static Result<std::unique_ptr<AtomicFile>> Create(const std::string& path, unsigned mode);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  Error Write(std::string_view data);
  // Flushes, closes and renames the file over path.
  Error Commit();

 private:
  AtomicFile(std::string path, std::string tmp, int fd) : path_(std::move(path)), tmp_(std::move(tmp)), fd_(fd) {}
  std::string path_, tmp_;
  int fd_;
  bool done_ = false;
};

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
