#include "commands/completion.hpp"

#include "core/gofmt.hpp"

namespace kov::commands {

core::Error RunCompletion(Local& r, const CompletionOptions& o) {
  // Without a command there is no tree root to start from, so this fails before anything is
  // written.
  if (!r.command) return core::NewError("completion needs the command tree");
  auto out = r.session.Streams()->Out;
  cmdtree::Command* root = r.command->Root();
  if (o.Shell == "bash") return root->GenBashCompletion(*out);
  if (o.Shell == "zsh") return root->GenZshCompletion(*out);
  if (o.Shell == "fish") return root->GenFishCompletion(*out, true);
  // Any other shell name, including an empty one, gets the PowerShell script with descriptions.
  return root->GenPowerShellCompletionWithDesc(*out);
}

}  // namespace kov::commands
