#pragma once
// The plaintext account file, auth.yml: in the data directory (the primary
// place) or, for older set-ups, in ~/.kov (the legacy place). Whichever
// exists is read and written, the primary one first. Every file operation
// goes through authFileStore so that tests can make each of them fail.
#include <functional>
#include <string>
#include <string_view>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"

namespace kov::authstore {

// A failed file-system call, keeping its errno.
class fileError : public core::ErrorDetail {
 public:
  fileError(std::string text, int code) : text_(std::move(text)), code_(code) {}
  std::string Error() const override { return text_; }
  int code() const { return code_; }

 private:
  std::string text_;
  int code_;
};

// Whether err is a file-system error "no such file or directory".
bool isNotExist(const core::Error& err);

struct authFileStore {
  std::function<core::Result<std::string>()> dataDir;
  std::function<core::Result<std::string>()> userHomeDir;
  // The permission bits of a path; the error is a fileError.
  std::function<core::Result<unsigned>(const std::string&)> stat;
  std::function<core::Result<std::string>(const std::string&)> readFile;
  // Replaces a file whole (temporary file and rename) with the given mode.
  std::function<core::Error(const std::string&, std::string_view, unsigned)> writeFile;
  // Creates a directory and its parents, 0700, tightening one that exists.
  std::function<core::Error(const std::string&)> mkdirAll;
  // Removes a file; the error is a fileError.
  std::function<core::Error(const std::string&)> removeFile;

  authFileStore withDefaults() const;

  struct pathSet {
    std::string dataDir, primary, legacy;
  };
  core::Result<pathSet> paths() const;

  // The file loading reads and saving writes: the primary file when its
  // status can be read, else the legacy file when its can, else the primary.
  core::Result<std::string> targetPath() const;

  using plaintextRead = authstore::plaintextRead;
  // A missing file counts as none. A file that exists but cannot be read
  // gives no accounts and its reason in `unreadable` (see refuseUnreadable);
  // an undecodable one is an error.
  // When the file holds exactly the bytes of known (an earlier read of the
  // same path), known's decoding is taken instead of decoding them again:
  // a large file then costs one decoding per command, not one per look.
  core::Result<plaintextRead> loadPlaintext(const plaintextRead* known = nullptr) const;

  // Keeps raw, the content of the file at path that only the tolerant
  // reader could read, in a new 0600 file beside it before the file is
  // rewritten (what that reader skipped would be lost otherwise), and says
  // so on standard error. Returns the backup's path.
  core::Result<std::string> backupPlaintext(const std::string& path, const std::string& raw) const;

  // Writes the file in the ordinary form, 0600, in a 0700 directory.
  core::Error savePlaintext(const authFileData& data) const;

  struct activeFile {
    std::string path;
    bool exists = false;
    core::Error err;
  };
  activeFile activePlaintextFile() const;

  // Rewrites the active file in the repair form when the reader had to
  // repair it.
  struct repairResult {
    bool repaired = false;
    std::string path;  // also set with most errors
    core::Error err;
  };
  repairResult repairPlaintext() const;

  // Removes both plaintext files; a file that does not exist is no error.
  core::Error removePlaintext() const;
};

// The reason why a read of the account file failed, without the path.
std::string unreadableReason(const core::Error& err);

// The error of every write that would replace or remove an account file
// that exists but cannot be read: its accounts would be lost. Names the
// file and the reason; none when read is not such a file.
core::Error refuseUnreadable(const plaintextRead& read);

// Says once per file and process on standard error that the account file
// cannot be read and that the command goes on without its accounts.
void warnUnreadable(const plaintextRead& read);

authFileStore defaultAuthFileStore();

// Rewrites the active plaintext file as clean YAML when the tolerant reader
// had to repair it: whether it did, the file's path and an error. A valid
// file is left byte for byte. Runs under the account store's lock.
authFileStore::repairResult RepairPlaintextAuthFile();

}  // namespace kov::authstore
