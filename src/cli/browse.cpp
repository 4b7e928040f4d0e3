// The `browse` command: opens a repository's web page.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/browse.hpp"

namespace kov::cli {

// With no argument the default options are kept, so the current working copy's repository is
// opened. An owner/repo argument replaces the options wholesale through BrowseTarget.
std::unique_ptr<Command> newBrowseCommand(const Factory& f) {
  using commands::BrowseOptions;
  auto browse = Declare<BrowseOptions>(f,
      {.use = "browse [owner/repo]",
       .shortText = "Open repository in browser",
       .prepare = [](const Asker&, const Args& args, BrowseOptions& o) {
         if (!args.empty()) o = commands::BrowseTarget(args[0]);
         return core::Error();
       },
       .work = [](Connected& r, const BrowseOptions& o) { return commands::RunBrowse(r.ctx, r.app, o); }});
  browse->Long =
      "Open the web page of a repository in the default browser: the repository given\n"
      "as owner/repo, else the one of the current working copy.";
  return browse;
}

}  // namespace kov::cli
