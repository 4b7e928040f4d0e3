// The `browse` command: opens a repository's web page.
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runBrowse(Command& cmd, const Args& args) { return notAvailable("browse"); }

std::unique_ptr<Command> newBrowseCommand() {
  auto browse = newCommand("browse [owner/repo]", "Open repository in browser", runBrowse);
  browse->Long =
      "Open the web page of a repository in the default browser: the repository given\n"
      "as owner/repo, else the one of the current working copy.";
  return browse;
}

}  // namespace kov::cli
