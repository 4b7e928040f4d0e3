#pragma once
// The command groups of the tree, each built in its own file, and the
// helpers they share.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdtree/args.hpp"
#include "cmdtree/command.hpp"
#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::cli {

using cmdtree::Command;
using Args = std::vector<std::string>;
struct Factory;  // cli/factory.hpp

// A command record: usage line, short text, handler (none for a group that
// prints its help), argument rule and aliases.
std::unique_ptr<Command> newCommand(std::string use, std::string shortText, cmdtree::RunFunc run = {},
                                    cmdtree::PositionalArgs args = {}, std::vector<std::string> aliases = {});

// The error of a command whose work is not part of this build yet.
core::Error notAvailable(std::string_view command);

// The answer of a confirmation: its error passes through; "no" prints
// "Cancelled." on standard output and gives false.
core::Result<bool> proceedAfter(Command& cmd, core::Result<bool> answer);

// Text of a command's result ("✓ Pull request created: ..."), written to
// its standard output. It may quote a server or a tool (names, messages),
// so it is written without control characters or escape sequences (line
// feeds and tabs kept) and with the run's secrets masked.
void printOut(Command& cmd, std::string_view text);

// An informational line of a command ("Using repository: ..."): written to
// standard error, so that the results on standard output stay parseable in
// every output format; cleaned as printOut cleans its text.
void printNotice(Command& cmd, std::string_view line);

// Groups and commands (each attaches its own subcommands); their handlers
// reach the outside through f (cli/factory.hpp).
std::unique_ptr<Command> newAuthCommand(const Factory& f);
std::unique_ptr<Command> newLoginCommand(const Factory& f);
std::unique_ptr<Command> newBoardCommand(const Factory& f);
std::unique_ptr<Command> newWorkerCommand(const Factory& f);
std::unique_ptr<Command> newBrowseCommand(const Factory& f);
std::unique_ptr<Command> newCICommand(const Factory& f);
std::unique_ptr<Command> newCompletionCommand(const Factory& f);
std::unique_ptr<Command> newConfigCommand(const Factory& f);
std::unique_ptr<Command> newGistCommand(const Factory& f);
std::unique_ptr<Command> newIssueCommand(const Factory& f);
std::unique_ptr<Command> newLabelCommand(const Factory& f);
std::unique_ptr<Command> newOrgCommand(const Factory& f);
std::unique_ptr<Command> newPRCommand(const Factory& f);
std::unique_ptr<Command> newProjectCommand(const Factory& f);
std::unique_ptr<Command> newReleaseCommand(const Factory& f);
std::unique_ptr<Command> newRepoCommand(const Factory& f);
std::unique_ptr<Command> newSSHKeyCommand(const Factory& f);
std::unique_ptr<Command> newStatusCommand(const Factory& f);
std::unique_ptr<Command> newTUICommand(const Factory& f);
std::unique_ptr<Command> newVersionCommand(const Factory& f);

// A group of the root command: its name and alias (empty when none), its
// constructor, and whether its commands prompt for missing parameters.
struct RootGroup {
  std::string_view name;
  std::string_view alias;
  std::unique_ptr<Command> (*build)(const Factory& f);
  bool promptsForMissing;
};

// The groups of the root, in the raw order of its subcommands.
std::span<const RootGroup> RootGroups();

// Handlers shared between groups: the guided set-up (`auth setup`, and
// the root's --setup) and the terminal UI started by `kov` alone.
core::Error performAuthSetup(const Factory& f, Command& cmd);
core::Error runAutoTUI(Command& root);

}  // namespace kov::cli
