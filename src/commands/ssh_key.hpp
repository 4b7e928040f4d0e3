#pragma once
// The `ssh-key` commands' options and their connected work: the SSH keys of
// the authenticated user.
#include <cstdint>

#include "commands/connected.hpp"
#include "models/options.hpp"

namespace kov::commands {

struct SSHKeyListOptions {};
using SSHKeyAddOptions = models::SSHKeyAddOptions;
struct SSHKeyDeleteOptions {
  std::int64_t ID = 0;
};

core::Error RunSSHKeyList(Connected& r, const SSHKeyListOptions& o);
core::Error RunSSHKeyAdd(Connected& r, const SSHKeyAddOptions& o);
core::Error RunSSHKeyDelete(Connected& r, const SSHKeyDeleteOptions& o);

}  // namespace kov::commands
