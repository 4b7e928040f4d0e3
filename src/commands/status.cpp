/*
 * Runs repository detection and passes the result to the shared printing helper.
 */
#include "commands/status.hpp"

#include "executor/repo.hpp"
#include "app/app.hpp"

namespace kov::commands {

core::Error RunStatus(Connected& r, const StatusOptions&) {
  return r.print(executor::ExecuteStatus(r.ctx, r.app), &output::Printer::PrintStatus);
}

}  // namespace kov::commands
