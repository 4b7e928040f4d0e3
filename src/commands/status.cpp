#include "commands/status.hpp"

#include "executor/repo.hpp"
#include "app/app.hpp"

namespace kov::commands {

core::Error RunStatus(const core::Context& ctx, app::App& a, const StatusOptions&) {
  auto status = executor::ExecuteStatus(ctx, a);
  if (!status) return status.err();
  a.GetPrinter()->PrintStatus(*status);
  return {};
}

}  // namespace kov::commands
