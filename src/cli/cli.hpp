#pragma once
// The command line: the root command `kov` with every command below it,
// the global flags, the alias rewrite of the first words, and the entry
// that runs one command line.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmdtree/command.hpp"
#include "core/error.hpp"
#include "prompt/prompt.hpp"

namespace kov::cli {

// Builds the whole command tree, as start-up does once per process.
std::unique_ptr<cmdtree::Command> NewRootCommand();

// Rewrites the first one or two words through the alias table ("pr ls" ->
// "pr list", "pull-request" -> "pr", ...). Pure; an empty list stays empty.
std::vector<std::string> TranslateCommandAliases(const std::vector<std::string>& args);

// Runs one command line. argv holds the program's path first; the error of
// the command that ran comes back (none on success or when help was shown).
core::Error Execute(const std::vector<std::string>& argv);

// Called once after the command has returned, successful or not (where
// profiling is stopped).
inline std::function<void()> afterCommand;

// Called at start-up with the root, after the global flags are registered
// and before any command runs (where the colour default is decided).
inline std::function<void(cmdtree::Command& root)> onStartup;

// Makes "no colour" the default of the root's --no-color (given on the
// command line, the flag still decides).
void DefaultToNoColor(cmdtree::Command& root);

// The one-question prompt function of the command line; by default the
// prompt facility's own.
inline prompt::AskOneFunc askOne = [](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions& o) {
  return prompt::AskOne(p, a, o);
};

// The passphrase prompt for a protected SSH key: a masked question
// "Passphrase for <path>:".
core::Result<std::string> PromptPassphrase(const std::string& keyPath);

// Whether the terminal counts as interactive for the terminal UI:
// KOV_FORCE_TUI=1 forces it; an empty or "dumb" TERM, or a standard input
// that is no terminal, rules it out.
bool IsInteractiveTerminal();

}  // namespace kov::cli
