#include "commands/status.hpp"

#include "executor/executor.hpp"

namespace kov::commands {

core::Error RunStatus(Connected& r, const StatusOptions&) {
  return r.print(executor::ExecuteStatus(r.ctx, r.app), &output::Printer::PrintStatus);
}

}  // namespace kov::commands
