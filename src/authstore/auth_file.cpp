/*
 * Reads, writes, backs up, repairs and removes the plaintext account file through the function
 * fields of authFileStore, which withDefaults fills with the real file-system calls wherever they
 * are unset. paths derives both candidate locations, and targetPath or activePlaintextFile choose
 * between them with stat, the primary first. Loading and repair hand the bytes to
 * unmarshalAuthFileDataWithRepairInfo; when repair finds that only the line-by-line reader could
 * read the file, the old bytes are backed up before the file is rewritten. RepairPlaintextAuthFile
 * takes the store lock first, so the read and the rewrite both happen under it.
 */
#include "authstore/auth_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "authstore/auth_lock.hpp"
#include "authstore/auth_reader.hpp"
#include "config/paths.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/writer.hpp"

namespace kov::authstore {

namespace {

// Wraps the path error text together with the errno in a fileError, so that isNotExist and
// unreadableReason can later recover the code.
core::Error errnoError(const char* op, const std::string& path, int code) {
  return core::MakeError<fileError>(core::PathError(op, path, code), code);
}

// Keeps only the permission bits, including setuid, setgid and sticky (07777); the file type bits
// are dropped.
core::Result<unsigned> statPath(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errnoError("stat", path, errno);
  return unsigned(st.st_mode & 07777);
}

core::Result<std::string> readPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errnoError("open", path, errno);
  std::string data;
  char buf[65536];
  // Reads in 64 KiB chunks until read returns 0; an EINTR retries the same read, and any other
  // failure saves errno before close so that close cannot change the reported code.
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = errno;
      ::close(fd);
      return errnoError("read", path, code);
    }
    if (n == 0) break;
    data.append(buf, std::size_t(n));
  }
  ::close(fd);
  return data;
}

core::Error removePath(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errnoError("remove", path, errno);
  return {};
}

// The directory part of a path for mkdirAll: "auth.yml" gives ".", "/auth.yml" gives "/", and
// "/a/b/auth.yml" gives "/a/b".
std::string dirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// True only for a fileError carrying ENOENT; an error without a fileError detail gives false.
bool isNotExist(const core::Error& err) {
  auto fe = core::As<fileError>(err);
  return fe && fe->code() == ENOENT;
}

// Copies the store and fills only the unset function fields, so a test can replace any subset of
// the operations and keep the real ones for the rest.
authFileStore authFileStore::withDefaults() const {
  authFileStore s = *this;
  if (!s.dataDir) s.dataDir = &config::DataDir;
  if (!s.userHomeDir) s.userHomeDir = &core::HomeDir;
  if (!s.stat) s.stat = &statPath;
  if (!s.readFile) s.readFile = &readPath;
  if (!s.writeFile) s.writeFile = &core::WriteFileAtomic;
  if (!s.mkdirAll) s.mkdirAll = &core::EnsurePrivateDir;
  if (!s.removeFile) s.removeFile = &removePath;
  return s;
}

authFileStore defaultAuthFileStore() { return authFileStore{}.withDefaults(); }

// Either directory lookup failing fails the whole call. The primary file is auth.yml in the data
// directory, the legacy one .kov/auth.yml under the home directory.
core::Result<authFileStore::pathSet> authFileStore::paths() const {
  auto data = dataDir();
  if (!data) return data.err();
  auto home = userHomeDir();
  if (!home) return home.err();
  return pathSet{*data, *data + "/auth.yml", *home + "/.kov/auth.yml"};
}

core::Result<std::string> authFileStore::targetPath() const {
  auto p = paths();
  if (!p) return p.err();
  // Any stat error, not only ENOENT, makes a path count as absent here, so an unstatable primary
  // falls through to the legacy file.
  if (stat(p->primary)) return p->primary;
  if (stat(p->legacy)) return p->legacy;
  return p->primary;
}

core::Result<authFileStore::plaintextRead> authFileStore::loadPlaintext(const plaintextRead* known) const {
  auto target = targetPath();
  if (!target) return target.err();
  plaintextRead out;
  out.path = *target;
  auto raw = readFile(*target);
  if (!raw) {
    // Only a file that is not there means "no accounts".
    if (isNotExist(raw.err())) return out;
    // A read error on a file that stat then reports missing still means no accounts; any other
    // read failure is kept in unreadable with found left false, so callers can refuse or warn.
    if (auto st = stat(*target); !st && isNotExist(st.err())) return out;
    out.unreadable = raw.err();
    return out;
  }
  out.raw = std::move(*raw);
  // Same path and byte-identical content: the earlier decoding is reused instead of parsing again.
  if (known && known->path == out.path && known->raw == out.raw) {
    out.data = known->data;
    out.found = known->found;
    out.lenient = known->lenient;
    return out;
  }
  auto decoded = unmarshalAuthFileDataWithRepairInfo(out.raw);
  if (!decoded) return decoded.err();
  out.data = std::move(decoded->data);
  out.lenient = decoded->lenient;
  // found is true when any of the three sections is present, even an empty one.
  out.found = out.data.Hosts || out.data.RepoToAuth || out.data.ActiveAccounts;
  return out;
}

core::Result<std::string> authFileStore::backupPlaintext(const std::string& path, const std::string& raw) const {
  // A new name every time: an earlier backup may hold what this one lacks.
  std::string backup;
  // Tries path.bak, then path.bak.1 up to path.bak.999, taking the first name stat reports
  // missing; with .bak and .bak.1 present the backup goes to .bak.2. A name whose stat fails some
  // other way is skipped.
  for (int n = 0;; n++) {
    if (n >= 1000) return core::Errorf("failed to back up %s: no free backup name", path);
    backup = path + (n == 0 ? std::string(".bak") : ".bak." + std::to_string(n));
    auto st = stat(backup);
    if (!st && isNotExist(st.err())) break;
  }
  // A failed write returns before the warning, wrapped so the caller learns which file could not
  // be backed up.
  if (auto err = writeFile(backup, raw, 0600)) return core::Errorf("failed to back up %s: %w", path, err);
  // The backup is made; a warning that cannot be shown does not undo it.
  (void)core::Stderr()->Write(core::Sprintf(
      "warning: %s is not valid YAML and was read line by line; its original content is kept in %s\n", path,
      backup));
  return backup;
}

core::Error authFileStore::savePlaintext(const authFileData& data) const {
  auto target = targetPath();
  if (!target) return target.err();
  // The target's directory is ensured first; a failure there stops the save before any write.
  if (auto err = mkdirAll(dirOf(*target))) return err;
  return writeFile(*target, marshalAuthFileOrdinary(data), 0600);
}

// Unlike targetPath, stat errors other than ENOENT are reported: an error on the primary stops
// there, a missing primary falls to the legacy file, and when both are missing the primary is
// named with exists false and no error.
authFileStore::activeFile authFileStore::activePlaintextFile() const {
  auto p = paths();
  if (!p) return {"", false, p.err()};
  auto primary = stat(p->primary);
  if (primary) return {p->primary, true, {}};
  if (!isNotExist(primary.err())) return {p->primary, false, primary.err()};
  auto legacy = stat(p->legacy);
  if (legacy) return {p->legacy, true, {}};
  if (isNotExist(legacy.err())) return {p->primary, false, {}};
  return {p->legacy, false, legacy.err()};
}

authFileStore::repairResult authFileStore::repairPlaintext() const {
  auto active = activePlaintextFile();
  // No file, or no way to tell which file is active, means nothing to repair; any error is passed
  // on.
  if (active.err || !active.exists) return {false, active.path, active.err};
  auto raw = readFile(active.path);
  // A file that cannot be read cannot be judged either: it is left as it
  // is, and loading it says why.
  if (!raw) return {false, active.path, {}};
  auto decoded = unmarshalAuthFileDataWithRepairInfo(*raw);
  if (!decoded) return {false, active.path, decoded.err()};
  // A file the decoder read without repairing is left untouched.
  if (!decoded->repaired) return {false, active.path, {}};
  // Only the line-by-line reader can drop content, so only then is the old content backed up; a
  // failed backup stops the rewrite.
  if (decoded->lenient) {
    if (auto b = backupPlaintext(active.path, *raw); !b) return {false, active.path, b.err()};
  }
  // Rewritten 0600 whatever the old mode: the file holds secrets.
  if (auto err = writeFile(active.path, marshalAuthFileRepairForm(decoded->data), 0600)) {
    return {false, active.path, err};
  }
  return {true, active.path, {}};
}

core::Error authFileStore::removePlaintext() const {
  auto p = paths();
  if (!p) return p.err();
  // Both files are tried in turn; the first failure other than ENOENT ends the loop, so the legacy
  // file stays when removing the primary fails.
  for (const auto& path : {p->primary, p->legacy}) {
    if (auto err = removeFile(path); err && !isNotExist(err)) {
      return core::Errorf("failed to remove the plaintext account file: %w", err);
    }
  }
  return {};
}

// Prefers the errno text of a fileError, which leaves out the path; other errors give their whole
// message.
std::string unreadableReason(const core::Error& err) {
  if (auto fe = core::As<fileError>(err)) return core::ErrnoText(fe->code());
  return err.what();
}

core::Error refuseUnreadable(const plaintextRead& read) {
  if (!read.unreadable) return {};
  return core::Errorf("the account file %s cannot be read (%s); it was left untouched", read.path,
                      unreadableReason(read.unreadable));
}

// The set of warned paths is process-wide and static, so the mutex guards the insert; a path
// already in it returns without writing.
void warnUnreadable(const plaintextRead& read) {
  if (!read.unreadable) return;
  static std::mutex mu;
  static std::set<std::string> warned;
  {
    std::lock_guard lk(mu);
    if (!warned.insert(read.path).second) return;
  }
  // Only a warning: the command goes on without the file's accounts.
  (void)core::Stderr()->Write(
      core::Sprintf("warning: cannot read the account file %s (%s); going on without its accounts\n", read.path,
                    unreadableReason(read.unreadable)));
}

// The lock object lives until return, so the repair's read, backup and rewrite all happen while it
// is held; a lock failure returns with an empty path.
authFileStore::repairResult RepairPlaintextAuthFile() {
  authFileStore fs = defaultAuthFileStore();
  auto lock = lockAuthStore(fs);
  if (!lock) return {false, "", lock.err()};
  return fs.repairPlaintext();
}

}  // namespace kov::authstore
