#pragma once
// A tree of commands: nested commands with aliases, persistent flags that
// every command below inherits (a command's own flag of the same name hides
// the inherited one), argument rules, required flags, help and usage texts,
// a `help` command, unknown-command suggestions, and shell completion
// through a hidden `__complete` command.
//
// Running a command line: Find walks from the root by the words that are
// not flags (exact names and aliases, in list order), then the command's
// flags are parsed, its argument rule checked, its pre-run step, its
// required flags, and its handler run. Errors are printed as "Error: " and
// the message (without control characters, the run's secrets masked: it may
// quote a server or a tool) followed by the usage text on standard error;
// help goes to standard output.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdtree/flag.hpp"
#include "core/error.hpp"
#include "core/writer.hpp"

namespace kov::cmdtree {

class Command;

using RunFunc = std::function<core::Error(Command&, const std::vector<std::string>&)>;
using PositionalArgs = std::function<core::Error(Command&, const std::vector<std::string>&)>;

// What the shell should do with the candidates (a bit set).
enum ShellCompDirective : int {
  ShellCompDirectiveError = 1,
  ShellCompDirectiveNoSpace = 2,
  ShellCompDirectiveNoFileComp = 4,
  ShellCompDirectiveFilterFileExt = 8,
  ShellCompDirectiveFilterDirs = 16,
  ShellCompDirectiveKeepOrder = 32,
  ShellCompDirectiveDefault = 0,
};

struct Completions {
  std::vector<std::string> candidates;  // "value" or "value\tdescription"
  int directive = ShellCompDirectiveDefault;
};

// Builds a subcommand registered by name (see Command::AddLazyCommand).
using CommandFactory = std::function<std::unique_ptr<Command>()>;

using CompletionFunc =
    std::function<Completions(Command&, const std::vector<std::string>& args, const std::string& toComplete)>;

inline constexpr std::string_view kShellCompRequestCmd = "__complete";
inline constexpr std::string_view kShellCompNoDescRequestCmd = "__completeNoDesc";

// The error that asks for help to be shown ("help requested").
const core::Error& ErrHelp();

class Command {
 public:
  Command() = default;
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // The usage line: its first word is the command's name.
  std::string Use;
  std::vector<std::string> Aliases;
  std::string Short;
  std::string Long;
  std::string Example;
  // The positional-argument rule; none means: a command with subcommands
  // takes no words at the root, any words elsewhere.
  PositionalArgs Args;
  // Accepted first words (for the one-of rule and for completion).
  std::vector<std::string> ValidArgs;
  CompletionFunc ValidArgsFunction;
  // Runs before the handler of this command and of every command below it
  // that has none of its own (the nearest one wins), after flag parsing.
  RunFunc PersistentPreRunE;
  RunFunc PreRunE;
  // The handler; a command without one prints its help when run.
  RunFunc RunE;
  bool Hidden = false;
  bool SilenceErrors = false;
  bool SilenceUsage = false;
  bool DisableFlagsInUseLine = false;
  bool DisableFlagParsing = false;
  bool DisableSuggestions = false;
  // Words after this command that name none of its subcommands fail as an
  // unknown command (as they do at the root) instead of reaching the
  // handler.
  bool RejectUnknownSubcommands = false;
  int SuggestionsMinimumDistance = 2;
  std::map<std::string, std::string> Annotations;

  // ---- the tree ----
  Command* AddCommand(std::unique_ptr<Command> cmd);
  // Registers a subcommand by its name and aliases (which must be those of
  // the command build returns) without building it: a command line that
  // names it builds it, and so does anything that needs the whole list
  // (help, usage, completion, suggestions), which then sees the same tree
  // as if every subcommand had been added. In the raw order, subcommands
  // registered this way come first, in the order of registration, before
  // those added with AddCommand.
  void AddLazyCommand(std::string name, std::vector<std::string> aliases, CommandFactory build);
  std::unique_ptr<Command> RemoveCommand(Command* cmd);
  // The subcommands, sorted by name in place on first call after a change
  // (later matching then follows the sorted order).
  const std::vector<Command*>& Commands();
  // The subcommands in their current order, without sorting.
  const std::vector<Command*>& RawCommands() const {
    buildAllLazy();
    return commands_;
  }
  Command* Parent() const { return parent_; }
  bool HasParent() const { return parent_ != nullptr; }
  Command* Root();
  bool HasSubCommands() const { return !commands_.empty() || !lazy_.empty(); }
  bool HasAvailableSubCommands() const;
  Command* HelpCommand() const { return helpCommand_; }

  std::string Name() const;
  // The word the command was found by (its name or an alias).
  const std::string& CalledAs() const { return calledAs_; }
  bool HasAlias(std::string_view s) const;
  std::string NameAndAliases() const;
  std::string CommandPath() const;
  std::string UseLine();
  bool Runnable() const { return static_cast<bool>(RunE); }
  bool IsAvailableCommand() const;

  // ---- flags ----
  // The command's own flags; after merging also the inherited ones.
  FlagSet& Flags() { return flags_; }
  // Flags this command passes down to every command below it.
  FlagSet& PersistentFlags() { return pflags_; }
  FlagSet LocalFlags();
  FlagSet InheritedFlags();
  FlagSet NonInheritedFlags() { return LocalFlags(); }
  // Local flags that are not persistent.
  FlagSet LocalNonPersistentFlags();
  bool HasAvailableLocalFlags();
  bool HasAvailableInheritedFlags();
  core::Error MarkFlagRequired(std::string_view name);
  core::Error MarkPersistentFlagRequired(std::string_view name);
  core::Error ParseFlags(const std::vector<std::string>& args);
  core::Error ValidateArgs(const std::vector<std::string>& args);
  core::Error ValidateRequiredFlags();
  void InitDefaultHelpFlag();

  // ---- running ----
  // The words to run (without the program's path).
  void SetArgs(std::vector<std::string> args) { args_ = std::move(args); }
  // Runs the command line on the root; returns the command that ran.
  std::pair<Command*, core::Error> ExecuteC();
  core::Error Execute() { return ExecuteC().second; }
  // Finds the command the words name and the words left for it.
  std::pair<Command*, std::vector<std::string>> Find(const std::vector<std::string>& args, core::Error& err);
  std::vector<std::string> SuggestionsFor(std::string_view typed);

  // ---- output ----
  void SetOut(std::shared_ptr<core::Writer> w) { out_ = std::move(w); }
  void SetErr(std::shared_ptr<core::Writer> w) { err_ = std::move(w); }
  void SetIn(int fd) { in_ = fd; }
  std::shared_ptr<core::Writer> OutOrStdout() const;
  std::shared_ptr<core::Writer> OutOrStderr() const;
  std::shared_ptr<core::Writer> ErrOrStderr() const;
  int InOrStdin() const;
  // Print* write to the output when one is set, else standard error.
  void Print(std::string_view s) const;
  void Println(std::string_view s) const;
  void PrintErr(std::string_view s) const;
  void PrintErrln(std::string_view s) const;

  std::string UsageString();
  std::string HelpString();
  // Writes the help text to standard output.
  core::Error Help();
  // Writes the usage text to standard error.
  core::Error Usage();

  // ---- completion ----
  core::Error GenBashCompletion(core::Writer& w);
  core::Error GenZshCompletion(core::Writer& w);
  core::Error GenFishCompletion(core::Writer& w, bool includeDesc);
  core::Error GenPowerShellCompletionWithDesc(core::Writer& w);
  // The candidates for the last word of args (the word being typed).
  std::pair<Command*, Completions> GetCompletions(const std::vector<std::string>& args, core::Error& err);

  // Adds the `help` command to a root with subcommands (done by ExecuteC).
  void InitDefaultHelpCmd();

 private:
  // A subcommand registered by name; built is set once it has been built.
  struct lazyCommand {
    std::string name;
    std::vector<std::string> aliases;
    CommandFactory build;
    Command* built = nullptr;
  };

  Command* buildLazy(lazyCommand& entry);
  // Builds every registered subcommand not built yet and puts the
  // registered ones first, in registration order.
  void buildAllLazy() const;
  core::Error execute(const std::vector<std::string>& args);
  void mergePersistentFlags();
  FlagSet parentsPflags();
  std::string findSuggestions(std::string_view arg);
  Command* findNext(std::string_view next);
  void initCompleteCmd();
  std::size_t namePadding() const;

  Command* parent_ = nullptr;
  std::string calledAs_;
  std::vector<std::unique_ptr<Command>> owned_;
  std::vector<Command*> commands_;
  std::vector<lazyCommand> lazy_;
  bool commandsAreSorted_ = false;
  std::size_t commandsMaxNameLen_ = 0;
  Command* helpCommand_ = nullptr;
  Command* completeCommand_ = nullptr;
  FlagSet flags_;
  FlagSet pflags_;
  // The flag generation flags_ was last merged at.
  std::uint64_t mergedAt_ = UINT64_MAX;
  std::vector<std::string> args_;
  std::shared_ptr<core::Writer> out_, err_;
  int in_ = -1;
};

// Go's %#q of a list of words: [`a` `b`].
std::string QuoteWordList(const std::vector<std::string>& words);

}  // namespace kov::cmdtree
