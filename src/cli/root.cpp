// The root command, the global flags and the entry that runs a command
// line.
#include <utility>

#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/factory.hpp"
#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"
#include "output/color.hpp"
#include "output/format.hpp"
#include "paramprompt/paramprompt.hpp"
#include "tools/tools.hpp"

namespace kov::cli {

namespace {

constexpr std::string_view kDocsURL = "https://github.com/lanternworks/kov#readme";

// With --setup, the guided set-up; otherwise, with no words, the terminal
// UI when the terminal is interactive (else the help).
core::Error runRoot(const Factory& f, Command& cmd, const Args& args) {
  if (auto setup = cmd.Flags().GetBool("setup"); setup && *setup) return performAuthSetup(f, cmd);
  if (args.empty()) return runAutoTUI(cmd);
  return core::Errorf("unknown command %s for %s", core::Quote(args[0]), core::Quote(cmd.CommandPath()));
}

// The sixteen global flags, in their order, and the root's own --setup.
void registerRootFlags(Command& root) {
  root.Flags().BoolP("setup", "", false, "run guided first-time authentication setup and exit");
  registerGlobalFlags(root.PersistentFlags());
  // --no-color given on the command line also takes the colour off the
  // ✓/✗ marks of status lines.
  root.PersistentPreRunE = [](Command& cmd, const std::vector<std::string>&) -> core::Error {
    app::Session given;
    readGlobalFlags(cmd, given);
    if (given.NoColor && cmd.Flags().Changed("no-color")) output::SetColorEnabled(false);
    // A platform that does not exist, or an --account without a name, is
    // refused before anything connects.
    if (auto err = checkPlatformFlag(given.Platform)) return err;
    return checkAccountFlag(cmd);
  };
}

}  // namespace

std::unique_ptr<Command> newCommand(std::string use, std::string shortText, cmdtree::RunFunc run,
                                    cmdtree::PositionalArgs args, std::vector<std::string> aliases) {
  auto cmd = std::make_unique<Command>();
  cmd->Use = std::move(use);
  cmd->Short = std::move(shortText);
  cmd->RunE = std::move(run);
  cmd->Args = std::move(args);
  cmd->Aliases = std::move(aliases);
  return cmd;
}

void DefaultToNoColor(Command& root) {
  // The value, not the flag's Changed mark: --no-color=false still turns
  // colour back on.
  if (auto f = root.PersistentFlags().Lookup("no-color"); f && f->Val) (void)f->Val->Set("true");  // a bool takes "true"
}

core::Error notAvailable(std::string_view command) { return core::Errorf("%s is not available yet", command); }

void printOut(Command& cmd, std::string_view text) { (void)cmd.OutOrStdout()->Write(core::SafeText(text)); }

void printNotice(Command& cmd, std::string_view line) {
  (void)cmd.ErrOrStderr()->Write(core::SafeText(line) + "\n");
}

core::Result<bool> proceedAfter(Command& cmd, core::Result<bool> answer) {
  if (!answer) return answer.err();
  if (!*answer) {
    printOut(cmd, "Cancelled.\n");
    return false;
  }
  return true;
}

std::span<const RootGroup> RootGroups() {
  // The groups that prompt for missing parameters come first, in name
  // order, then the rest: the raw order of the root's subcommands.
  static constexpr RootGroup groups[] = {
      {"auth", "", newAuthCommand, true},
      {"board", "", newBoardCommand, true},
      {"browse", "", newBrowseCommand, true},
      {"ci", "", newCICommand, true},
      {"completion", "", newCompletionCommand, true},
      {"config", "", newConfigCommand, true},
      {"gist", "", newGistCommand, true},
      {"issue", "issues", newIssueCommand, true},
      {"label", "", newLabelCommand, true},
      {"login", "", newLoginCommand, true},
      {"org", "", newOrgCommand, true},
      {"pr", "pull-request", newPRCommand, true},
      {"project", "", newProjectCommand, true},
      {"release", "", newReleaseCommand, true},
      {"repo", "", newRepoCommand, true},
      {"worker", "", newWorkerCommand, true},
      {"ssh-key", "", newSSHKeyCommand, false},
      {"status", "st", newStatusCommand, false},
      {"tui", "", newTUICommand, false},
      {"version", "", newVersionCommand, false},
  };
  return groups;
}

std::unique_ptr<Command> NewRootCommand(const Factory& f) {
  auto root = newCommand("kov", "One command line for GitHub, GitLab, Gitea, Forgejo and Bitbucket",
                         [fp = &f](Command& cmd, const Args& args) { return runRoot(*fp, cmd, args); });
  root->Long = core::Sprintf(
      "kov is a universal CLI tool that provides a single interface for interacting \n"
      "with GitHub, GitLab, Gitea, Forgejo, Bitbucket, and other Git hosting platforms.\n"
      "\n"
      "It works out the platform, host, owner and repository from the git working copy,\n"
      "picks and checks a credential, and gives the same commands for repositories,\n"
      "issues, pull requests, releases, CI, gists, labels, organizations, SSH keys and\n"
      "boards on every platform.\n"
      "\n"
      "For the full documentation, see %s",
      kDocsURL);

  registerRootFlags(*root);
  if (f.onStartup) f.onStartup(*root);
  paramprompt::EnableTUIFallbackForCommand(*root);

  // Each group is registered by name and built only when the command line
  // names it, or when help, completion or a suggestion looks at the whole
  // tree; start-up then builds one group instead of about a hundred
  // commands. The prompting hook sorts a group's subcommands by name, so
  // that a command's own name wins over a sibling's alias ("pr comment" is
  // the comment command).
  for (const RootGroup& g : RootGroups()) {
    std::vector<std::string> aliases;
    if (!g.alias.empty()) aliases.emplace_back(g.alias);
    root->AddLazyCommand(std::string(g.name), std::move(aliases), [&g, fp = &f] {
      auto group = g.build(*fp);
      if (g.promptsForMissing) paramprompt::EnableTUIFallbackForAllCommands(*group);
      if (fp->groupBuilt) fp->groupBuilt(g.name);
      return group;
    });
  }
  return root;
}

core::Error Execute(const std::vector<std::string>& argv, const Factory& f) {
  std::vector<std::string> words;
  if (argv.size() > 1) words = TranslateCommandAliases(std::vector<std::string>(argv.begin() + 1, argv.end()));
  auto root = NewRootCommand(f);
  root->SetArgs(std::move(words));
  // One command: a platform tool is asked each question once.
  core::Error err;
  {
    tools::AnswerScope answers;
    err = root->Execute();
  }
  if (f.afterCommand) f.afterCommand();
  // The tree stays until the process ends (the one before it goes now):
  // taking apart a tree the process is about to drop would only add to
  // the time a command takes.
  static Command* last = nullptr;
  delete std::exchange(last, root.release());
  return err;
}

core::Result<std::string> PromptPassphrase(const Factory& f, const std::string& keyPath) {
  prompt::Answer answer;
  if (auto err = f.askOne(prompt::Password{core::Sprintf("Passphrase for %s:", keyPath)}, answer, {})) return err;
  return answer.Text;
}

}  // namespace kov::cli
