#pragma once
// The `completion` command: shell completion scripts.
#include <string>

#include "commands/local.hpp"
#include "core/error.hpp"

namespace kov::commands {

struct CompletionOptions {
  std::string Shell;  // bash, zsh, fish or powershell
};

// The completion script of the command's whole tree for the shell, on the
// session's output as it is (a script, not a text to clean).
core::Error RunCompletion(Local& r, const CompletionOptions& o);

}  // namespace kov::commands
