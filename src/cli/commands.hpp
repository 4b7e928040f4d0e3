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

// Groups and commands (each attaches its own subcommands).
std::unique_ptr<Command> newAuthCommand();
std::unique_ptr<Command> newLoginCommand();
std::unique_ptr<Command> newBoardCommand();
std::unique_ptr<Command> newWorkerCommand();
std::unique_ptr<Command> newBrowseCommand();
std::unique_ptr<Command> newCICommand();
std::unique_ptr<Command> newCompletionCommand();
std::unique_ptr<Command> newConfigCommand();
std::unique_ptr<Command> newGistCommand();
std::unique_ptr<Command> newIssueCommand();
std::unique_ptr<Command> newLabelCommand();
std::unique_ptr<Command> newOrgCommand();
std::unique_ptr<Command> newPRCommand();
std::unique_ptr<Command> newProjectCommand();
std::unique_ptr<Command> newReleaseCommand();
std::unique_ptr<Command> newRepoCommand();
std::unique_ptr<Command> newSSHKeyCommand();
std::unique_ptr<Command> newStatusCommand();
std::unique_ptr<Command> newTUICommand();
std::unique_ptr<Command> newVersionCommand();

// A group of the root command: its name and alias (empty when none), its
// constructor, and whether its commands prompt for missing parameters.
struct RootGroup {
  std::string_view name;
  std::string_view alias;
  std::unique_ptr<Command> (*build)();
  bool promptsForMissing;
};

// The groups of the root, in the raw order of its subcommands.
std::span<const RootGroup> RootGroups();

// Told the name of each group as it is built (tests count them); a plain
// pointer, so that it costs start-up nothing.
inline void (*groupBuilt)(std::string_view name) = nullptr;

// Handlers shared between groups: the guided set-up (`auth setup`, and
// the root's --setup) and the terminal UI started by `kov` alone.
core::Error performAuthSetup(Command& cmd, const Args& args);
core::Error runAutoTUI(Command& root);

}  // namespace kov::cli
