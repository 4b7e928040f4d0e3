#pragma once
// The `status` command: the repository that detection finds.
#include "commands/connected.hpp"
#include "core/error.hpp"

namespace kov::commands {

struct StatusOptions {};

// Detection only, on an App that is not connected (so it never asks for a
// host); the record goes through the printer of the output format, or is
// kept (the terminal UI shows it in its own words).
core::Error RunStatus(Connected& r, const StatusOptions& o);

}  // namespace kov::commands
