#pragma once
// The `status` command: the repository that detection finds.
#include "app/app.hpp"
#include "core/context.hpp"
#include "core/error.hpp"

namespace kov::commands {

struct StatusOptions {};

// Detection only, on an App that is not connected (so it never asks for a
// host); the record goes through the printer of the output format.
core::Error RunStatus(const core::Context& ctx, app::App& a, const StatusOptions& o);

}  // namespace kov::commands
