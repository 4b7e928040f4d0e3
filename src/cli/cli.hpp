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

namespace kov::cli {

struct Factory;  // cli/factory.hpp

// Builds the whole command tree, as start-up does once per process; every
// command reaches the outside through f, which must outlive the tree's runs.
std::unique_ptr<cmdtree::Command> NewRootCommand(const Factory& f);

// Rewrites the first one or two words through the alias table ("pr ls" ->
// "pr list", "pull-request" -> "pr", ...). Pure; an empty list stays empty.
std::vector<std::string> TranslateCommandAliases(const std::vector<std::string>& args);

// Runs one command line on the tree of f (NewRootCommand), then f's
// afterCommand. argv holds the program's path first; the error of the
// command that ran comes back (none on success or when help was shown).
core::Error Execute(const std::vector<std::string>& argv, const Factory& f);

// Makes "no colour" the default of the root's --no-color (given on the
// command line, the flag still decides).
void DefaultToNoColor(cmdtree::Command& root);

// The passphrase prompt for a protected SSH key: a masked question
// "Passphrase for <path>:" through f's askOne.
core::Result<std::string> PromptPassphrase(const Factory& f, const std::string& keyPath);

// Whether the terminal counts as interactive for the terminal UI:
// KOV_FORCE_TUI=1 forces it; an empty or "dumb" TERM, or a standard input
// that is no terminal, rules it out.
bool IsInteractiveTerminal();

}  // namespace kov::cli
