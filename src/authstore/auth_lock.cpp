/*
 * Takes an exclusive flock on auth.yml.lock in the data directory, creating the directory and the
 * lock file as needed, and hands back an object whose destructor closes the descriptor and so
 * releases the lock.
 */
#include "authstore/auth_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/fs.hpp"
#include "core/gofmt.hpp"

namespace kov::authstore {

authStoreLock::~authStoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

core::Result<std::unique_ptr<authStoreLock>> lockAuthStore(const authFileStore& fs) {
  auto p = fs.paths();
  if (!p) return p.err();
  // The directory must exist before the lock file can be opened in it.
  if (auto err = fs.mkdirAll(p->dataDir)) return core::Errorf("failed to lock the account store: %w", err);
  std::string path = p->dataDir + "/auth.yml.lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return core::Errorf("failed to lock the account store: %s", core::PathError("open", path, errno));
  }
  // flock blocks until the lock is free; an interrupted wait is retried, and any other failure
  // closes the descriptor before returning.
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int e = errno;
    ::close(fd);
    return core::Errorf("failed to lock the account store: %s", core::PathError("flock", path, e));
  }
  return std::make_unique<authStoreLock>(fd);
}

}  // namespace kov::authstore
