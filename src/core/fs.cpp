/*
 * Wraps POSIX file calls with Go-style error texts built by ErrnoText and PathError. Files are
 * written atomically through a mkstemp temporary beside the target, which is synced, closed and
 * renamed over it. WriteFileAtomic does this in one call; AtomicFile splits it into Create, any
 * number of Write calls and Commit, and its destructor removes the temporary when Commit never
 * ran. MkdirAll recurses up the path before making each level.
 */
#include "core/fs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/gofmt.hpp"

namespace kov::core {

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  // Only the first letter is lowered, so "No such file or directory" becomes "no such file or
  // directory".
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = char(s[0] - 'A' + 'a');
  return s;
}

int WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // An interrupted call retries the same bytes; a short write advances p and loops for the
      // rest.
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= std::size_t(n);
  }
  return 0;
}

std::string PathError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

Result<std::string> HomeDir() {
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h);
  // An empty $HOME counts as unset and falls through to the password database.
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return std::string(pw->pw_dir);
  return NewError("$HOME is not defined");
}

Result<std::string> ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NewError(PathError("open", path, errno));
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // errno is saved before close, which may overwrite it.
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return NewError(PathError("read", path, e));
    }
    if (n == 0) break;
    data.append(buf, std::size_t(n));
  }
  ::close(fd);
  return data;
}

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

Error MkdirAll(const std::string& dir, unsigned mode) {
  if (dir.empty()) return {};
  struct stat st{};
  // An existing directory returns at once with its mode unchanged; an existing non-directory fails
  // with ENOTDIR.
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return NewError(PathError("mkdir", dir, ENOTDIR));
  }
  auto slash = dir.find_last_of('/');
  // slash > 0 stops the recursion at the root of an absolute path; "a/b/c" makes "a", then "a/b",
  // then "a/b/c".
  if (slash != std::string::npos && slash > 0) {
    if (auto err = MkdirAll(dir.substr(0, slash), mode)) return err;
  }
  // EEXIST is tolerated, since another process may create the same level between the stat and the
  // mkdir.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return NewError(PathError("mkdir", dir, errno));
  return {};
}

Error EnsurePrivateDir(const std::string& dir) {
  if (auto err = MkdirAll(dir, 0700)) return err;
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return NewError(PathError("stat", dir, errno));
  // Only a directory of our own is tightened (not, say, a shared one the
  // user pointed us at); a failure to do so leaves it as it was.
  if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) (void)::chmod(dir.c_str(), st.st_mode & 07700);
  return {};
}

Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned mode) {
  std::string dir = ".";
  std::string base = path;
  if (auto slash = path.find_last_of('/'); slash != std::string::npos) {
    dir = slash == 0 ? "/" : path.substr(0, slash);
    base = path.substr(slash + 1);
  }
  // Hidden name in the same directory, so rename stays within one filesystem: "/x" gives
  // "/.x.tmp-XXXXXX" and "cfg" gives "./.cfg.tmp-XXXXXX".
  std::string tmpl = (dir == "/" ? "" : dir) + "/." + base + ".tmp-XXXXXX";
  std::string tmp = tmpl;
  int fd = ::mkstemp(tmp.data());
  // This open error names the template, unlike AtomicFile::Create, which names path.
  if (fd < 0) return NewError(PathError("open", tmpl, errno));
  auto fail = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return NewError(PathError(op, path, e));
  };
  // The mode is set on the descriptor explicitly, so it does not depend on mkstemp's own mode or
  // the umask.
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (int e = WriteAll(fd, data)) return fail("write", e);
  // Data reaches the disk before the rename makes it visible under path.
  if (::fsync(fd) != 0) return fail("sync", errno);
  // fail is not used here because it would close fd a second time.
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return NewError(PathError("close", path, e));
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return NewError(PathError("rename", path, e));
  }
  return {};
}

namespace {

// The directory and the file name of path.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  if (auto slash = path.find_last_of('/'); slash != std::string::npos) {
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
  }
  return {".", path};
}

}  // namespace

// Builds the same hidden temporary name that WriteFileAtomic uses.
Result<std::unique_ptr<AtomicFile>> AtomicFile::Create(const std::string& path, unsigned mode) {
  auto [dir, base] = splitPath(path);
  std::string tmp = (dir == "/" ? "" : dir) + "/." + base + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return NewError(PathError("open", path, errno));
  if (::fchmod(fd, mode) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return NewError(PathError("chmod", path, e));
  }
  return std::unique_ptr<AtomicFile>(new AtomicFile(path, tmp, fd));
}

AtomicFile::~AtomicFile() {
  if (done_) return;
  ::close(fd_);
  ::unlink(tmp_.c_str());
}

// May be called any number of times; after a failure the temporary stays until Commit or the
// destructor removes it.
Error AtomicFile::Write(std::string_view data) {
  if (int e = WriteAll(fd_, data)) return NewError(PathError("write", path_, e));
  return {};
}

Error AtomicFile::Commit() {
  // Set first so the destructor does nothing even when a step below fails; each failing path has
  // already closed fd_ and unlinks the temporary itself.
  done_ = true;
  auto fail = [&](const char* op, int e) {
    ::unlink(tmp_.c_str());
    return NewError(PathError(op, path_, e));
  };
  if (::fsync(fd_) != 0) {
    int e = errno;
    ::close(fd_);
    return fail("sync", e);
  }
  if (::close(fd_) != 0) return fail("close", errno);
  if (::rename(tmp_.c_str(), path_.c_str()) != 0) return fail("rename", errno);
  return {};
}

}  // namespace kov::core
