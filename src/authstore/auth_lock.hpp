#pragma once
// The advisory lock that serialises load-modify-save of the account store
// between processes (git runs credential helpers side by side) and between
// threads: flock on "auth.yml.lock" in the data directory.
#include <memory>

#include "authstore/auth_file.hpp"
#include "core/result.hpp"

namespace kov::authstore {

class authStoreLock {
 public:
  explicit authStoreLock(int fd) : fd_(fd) {}
  ~authStoreLock();
  authStoreLock(const authStoreLock&) = delete;
  authStoreLock& operator=(const authStoreLock&) = delete;

 private:
  int fd_;
};

// Waits until the lock is free and takes it; it is released when the
// returned object goes away.
core::Result<std::unique_ptr<authStoreLock>> lockAuthStore(const authFileStore& fs);

}  // namespace kov::authstore
