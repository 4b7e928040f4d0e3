// The `completion` command: shell completion scripts.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/completion.hpp"

namespace kov::cli {

// A run needs exactly one argument, and it must be one of ValidArgs. ValidArgs is set only after
// Declare, but OnlyValidArgs reads it when the command runs. FirstArgInto copies that argument
// into Shell for RunCompletion.
std::unique_ptr<Command> newCompletionCommand(const Factory& f) {
  using commands::CompletionOptions;
  auto completion = Declare<CompletionOptions>(f, {.use = "completion [bash|zsh|fish|powershell]",
                                                .shortText = "Generate shell completion scripts",
                                                .args = cmdtree::MatchAll({cmdtree::ExactArgs(1), cmdtree::OnlyValidArgs()}),
                                                .prepare = FirstArgInto(&CompletionOptions::Shell),
                                                .local = commands::RunCompletion});
  completion->Long =
      "Generate the completion script of kov for the given shell.\n"
      "\n"
      "Bash:\n"
      "  $ source <(kov completion bash)\n"
      "  # for every new shell (Linux):\n"
      "  $ kov completion bash > /etc/bash_completion.d/kov\n"
      "\n"
      "Zsh:\n"
      "  # once, if shell completion is not enabled yet:\n"
      "  $ echo \"autoload -U compinit; compinit\" >> ~/.zshrc\n"
      "  $ kov completion zsh > \"${fpath[1]}/_kov\"\n"
      "\n"
      "Fish:\n"
      "  $ kov completion fish | source\n"
      "  # for every new shell:\n"
      "  $ kov completion fish > ~/.config/fish/completions/kov.fish\n"
      "\n"
      "PowerShell:\n"
      "  PS> kov completion powershell | Out-String | Invoke-Expression\n"
      "  # for every new session, add that line to your PowerShell profile.";
  completion->DisableFlagsInUseLine = true;
  // These four names are the only values OnlyValidArgs accepts. Any other shell name, such as
  // "tcsh", is refused before RunCompletion is called.
  completion->ValidArgs = {"bash", "zsh", "fish", "powershell"};
  return completion;
}

}  // namespace kov::cli
