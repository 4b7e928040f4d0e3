// The `browse` command: opens a repository's web page.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cli/runner.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

core::Error runBrowse(Command& cmd, const Args& args) {
  std::string owner, repo;
  if (!args.empty()) {
    auto slash = args[0].find('/');
    if (slash != std::string::npos && args[0].find('/', slash + 1) == std::string::npos) {
      owner = args[0].substr(0, slash);
      repo = args[0].substr(slash + 1);
    }
  }
  return runAppCommandWithAuthRecovery(newCommandSession(&cmd), "browse",
                                       [&](const core::Context& ctx, app::App& a) -> core::Error {
                                         if (auto err = EnsureConnected(a)) return err;
                                         std::string o = owner, r = repo;
                                         if (o.empty() || r.empty()) std::tie(o, r) = a.GetOwnerRepo();
                                         return executor::ExecuteBrowse(ctx, *a.GetAdapter(), o, r);
                                       });
}

std::unique_ptr<Command> newBrowseCommand() {
  auto browse = newCommand("browse [owner/repo]", "Open repository in browser", runBrowse);
  browse->Long =
      "Open the web page of a repository in the default browser: the repository given\n"
      "as owner/repo, else the one of the current working copy.";
  return browse;
}

}  // namespace kov::cli
