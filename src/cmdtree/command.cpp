/*
 * Keeps a tree of commands in which owned_ holds each subcommand, commands_ is their ordered view
 * and lazy_ holds subcommands registered by name until something builds them. Persistent flags are
 * copied down into each command's flags_ on demand, redone whenever FlagSet::Generation() has
 * moved since the last merge. ExecuteC always runs from the root: it adds the help and completion
 * commands, resolves the words with Find, runs the command through execute (flag parsing, argument
 * rule, pre-run hooks, required flags, handler) and prints errors and usage. Help and usage texts
 * are assembled from the same tree and flag sets.
 */
#include "cmdtree/command.hpp"

#include <algorithm>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"

namespace kov::cmdtree {

namespace {

// Names in the command list are padded to at least this many columns, or to the longest sibling
// name when that is longer.
constexpr std::size_t kMinNamePadding = 11;

// The white space of the C locale.
std::string trimRightSpace(std::string_view s) { return core::TrimRight(s, " \t\n\v\f\r"); }

// Pads with spaces up to width; a string already that long or longer is returned unchanged.
std::string rpad(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Levenshtein distance over bytes.
int ld(std::string s, std::string t, bool ignoreCase) {
  // Case is folded before the table is built, so "Status" and "status" are at distance 0.
  if (ignoreCase) {
    s = core::ToLower(s);
    t = core::ToLower(t);
  }
  // d[i][j] is the distance between the first i bytes of s and the first j bytes of t; row and
  // column zero hold the cost of inserting or deleting every byte.
  std::vector<std::vector<int>> d(s.size() + 1, std::vector<int>(t.size() + 1));
  for (std::size_t i = 0; i <= s.size(); ++i) d[i][0] = int(i);
  for (std::size_t j = 0; j <= t.size(); ++j) d[0][j] = int(j);
  for (std::size_t j = 1; j <= t.size(); ++j) {
    for (std::size_t i = 1; i <= s.size(); ++i) {
      if (s[i - 1] == t[j - 1]) {
        d[i][j] = d[i - 1][j - 1];
      } else {
        // A differing byte costs one plus the cheapest of deletion, insertion or substitution;
        // "stauts" against "status" needs two substitutions, so the distance is 2.
        d[i][j] = std::min({d[i - 1][j], d[i][j - 1], d[i - 1][j - 1]}) + 1;
      }
    }
  }
  return d[s.size()][t.size()];
}

// True when the long flag exists and has a NoOptDefVal, so it may stand without a value.
bool hasNoOptDefVal(std::string_view name, const FlagSet& fs) {
  auto f = fs.Lookup(name);
  return f && !f->NoOptDefVal.empty();
}

// Only the first character of name is looked up as a shorthand.
bool shortHasNoOptDefVal(std::string_view name, const FlagSet& fs) {
  if (name.empty()) return false;
  auto f = fs.ShorthandLookup(name[0]);
  return f && !f->NoOptDefVal.empty();
}


// A word that takes the next word as its value (a flag without "=" whose
// flag is not a switch; unknown long flags count as taking one).
bool takesValue(const std::string& s, const FlagSet& flags) {
  // "--repo" takes the next word unless the flag has a NoOptDefVal, and so does an unknown long
  // flag; "--repo=x" carries its own value. A single dash counts only in the two-character form,
  // so "-R" can take a value but "-abc", "-R=x" and "-" never do.
  if (s.starts_with("--") && !core::Contains(s, "=") && !hasNoOptDefVal(std::string_view(s).substr(2), flags)) return true;
  if (s.starts_with("-") && !core::Contains(s, "=") && s.size() == 2 && !shortHasNoOptDefVal(std::string_view(s).substr(1), flags)) {
    return true;
  }
  return false;
}

// The words that are not flags or flag values.
std::vector<std::string> stripFlags(const std::vector<std::string>& args, Command& c) {
  std::vector<std::string> commands;
  auto& flags = c.Flags();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& s = args[i];
    // Words after "--" are never treated as subcommand names.
    if (s == "--") break;
    if (takesValue(s, flags)) {
      // This counts the words after the flag. With one word or none left the scan stops, so
      // ["--repo", "x"] yields no command words, while ["--repo", "x", "issue"] skips "x" and
      // yields "issue".
      if (args.size() - i - 1 <= 1) break;
      ++i;
      continue;
    }
    // Empty words and any word starting with '-' are neither commands nor consumed values, so they
    // are dropped.
    if (!s.empty() && s[0] != '-') commands.push_back(s);
  }
  return commands;
}

// Removes the first occurrence of x that is not a flag value, keeping every other word in order:
// ["-R", "o/r", "issue", "list"] with x "issue" gives ["-R", "o/r", "list"]. If x is not found
// before "--", args come back unchanged.
std::vector<std::string> argsMinusFirstX(const std::vector<std::string>& args, Command& c, const std::string& x) {
  auto& flags = c.Flags();
  for (std::size_t pos = 0; pos < args.size(); ++pos) {
    const std::string& s = args[pos];
    if (s == "--") break;
    if (takesValue(s, flags)) {
      ++pos;
      continue;
    }
    if (!s.starts_with("-") && s == x) {
      std::vector<std::string> ret(args.begin(), args.begin() + long(pos));
      ret.insert(ret.end(), args.begin() + long(pos) + 1, args.end());
      return ret;
    }
  }
  return args;
}

// The detail behind ErrHelp, so a help request can be told apart from other errors with core::Is.
class HelpRequested : public core::ErrorDetail {
 public:
  std::string Error() const override { return "help requested"; }
};

}  // namespace

const core::Error& ErrHelp() {
  // Built once on first call; every caller gets the same error object.
  static const core::Error e = core::MakeError<HelpRequested>();
  return e;
}

// Each word goes in backquotes unless it contains a backquote, a control character other than tab,
// or DEL, in which case core::Quote is used. Words are separated by single spaces, and an empty
// list gives "[]".
std::string QuoteWordList(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    const std::string& w = words[i];
    bool backquote = w.find('`') == std::string::npos;
    for (unsigned char c : w) {
      if ((c < 0x20 && c != '\t') || c == 0x7f) backquote = false;
    }
    out += backquote ? "`" + w + "`" : core::Quote(w);
  }
  return out + "]";
}

// ---- tree ----

Command* Command::AddCommand(std::unique_ptr<Command> cmd) {
  // The raw pointer returned stays valid while the command remains in owned_, that is, until
  // RemoveCommand hands it out.
  Command* c = cmd.get();
  c->parent_ = this;
  // Moving a command under a new parent changes what it inherits; noting the change makes
  // mergePersistentFlags merge again instead of trusting mergedAt_.
  FlagSet::NoteChange();
  commandsMaxNameLen_ = std::max(commandsMaxNameLen_, c->Name().size());
  owned_.push_back(std::move(cmd));
  commands_.push_back(c);
  // The next Commands() call sorts again.
  commandsAreSorted_ = false;
  return c;
}

void Command::AddLazyCommand(std::string name, std::vector<std::string> aliases, CommandFactory build) {
  // The name counts toward the padding width before the command is built, so usage columns line up
  // the same either way.
  commandsMaxNameLen_ = std::max(commandsMaxNameLen_, name.size());
  if (lazy_.empty()) lazy_.reserve(32);
  lazy_.push_back({std::move(name), std::move(aliases), std::move(build)});
}

Command* Command::buildLazy(lazyCommand& entry) {
  // Each entry is built at most once; AddCommand appends it to commands_, and buildAllLazy later
  // moves registered commands to the front.
  if (!entry.built) entry.built = AddCommand(entry.build());
  return entry.built;
}

void Command::buildAllLazy() const {
  if (lazy_.empty()) return;
  // Building is part of looking at the tree; a command is never a const
  // object itself.
  auto* self = const_cast<Command*>(this);
  // The new order puts registered entries first, in registration order, followed by every command
  // added with AddCommand that is not already listed, in its existing order.
  std::vector<Command*> ordered;
  ordered.reserve(commands_.size() + lazy_.size());
  for (auto& entry : self->lazy_) ordered.push_back(self->buildLazy(entry));
  for (auto* c : commands_) {
    if (std::find(ordered.begin(), ordered.end(), c) == ordered.end()) ordered.push_back(c);
  }
  self->commands_ = std::move(ordered);
  // Once every entry is built, findNext and HasSubCommands rely on commands_ alone.
  self->lazy_.clear();
  self->commandsAreSorted_ = false;
}

std::unique_ptr<Command> Command::RemoveCommand(Command* cmd) {
  std::unique_ptr<Command> out;
  for (auto it = owned_.begin(); it != owned_.end(); ++it) {
    if (it->get() == cmd) {
      out = std::move(*it);
      owned_.erase(it);
      break;
    }
  }
  // A command this one does not own is left untouched and null is returned.
  if (!out) return out;
  commands_.erase(std::remove(commands_.begin(), commands_.end(), cmd), commands_.end());
  out->parent_ = nullptr;
  FlagSet::NoteChange();
  if (helpCommand_ == cmd) helpCommand_ = nullptr;
  // Drops the registration of a built lazy command, so no entry still points at the removed
  // command.
  std::erase_if(lazy_, [cmd](const lazyCommand& entry) { return entry.built == cmd; });
  // The padding width is recomputed from the remaining commands and the registrations not yet
  // built.
  commandsMaxNameLen_ = 0;
  for (auto* c : commands_) commandsMaxNameLen_ = std::max(commandsMaxNameLen_, c->Name().size());
  for (const auto& entry : lazy_) commandsMaxNameLen_ = std::max(commandsMaxNameLen_, entry.name.size());
  return out;
}

const std::vector<Command*>& Command::Commands() {
  buildAllLazy();
  if (!commandsAreSorted_) {
    // Sorts commands_ itself, stable on equal names, so findNext matches in sorted order
    // afterwards.
    std::stable_sort(commands_.begin(), commands_.end(),
                     [](const Command* a, const Command* b) { return a->Name() < b->Name(); });
    commandsAreSorted_ = true;
  }
  return commands_;
}

Command* Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

bool Command::HasAvailableSubCommands() const {
  buildAllLazy();
  for (auto* c : commands_) {
    if (c->IsAvailableCommand()) return true;
  }
  return false;
}

// The first word of Use: "help [command]" gives "help", and an empty Use gives an empty name.
std::string Command::Name() const {
  auto sp = Use.find(' ');
  return sp == std::string::npos ? Use : Use.substr(0, sp);
}

bool Command::HasAlias(std::string_view s) const {
  return std::find(Aliases.begin(), Aliases.end(), s) != Aliases.end();
}

std::string Command::NameAndAliases() const {
  std::string out = Name();
  for (const auto& a : Aliases) out += ", " + a;
  return out;
}

// The names from the root down, separated by spaces, for example "kov issue list".
std::string Command::CommandPath() const {
  if (parent_) return parent_->CommandPath() + " " + Name();
  return Name();
}

std::string Command::UseLine() {
  std::string useline = parent_ ? parent_->CommandPath() + " " + Use : Use;
  if (DisableFlagsInUseLine) return useline;
  mergePersistentFlags();
  // " [flags]" is added only when some flag is available and Use does not already mention it.
  if (flags_.HasAvailableFlags() && useline.find("[flags]") == std::string::npos) useline += " [flags]";
  return useline;
}

bool Command::IsAvailableCommand() const {
  if (Hidden) return false;
  // The help command is not listed as available; UsageString and help's completion add it back by
  // name.
  if (parent_ && parent_->helpCommand_ == this) return false;
  // A group whose subcommands are all unavailable and that has no handler of its own is
  // unavailable too.
  return Runnable() || HasAvailableSubCommands();
}

std::size_t Command::namePadding() const {
  // The root, which has no siblings, always uses the minimum width.
  if (!parent_ || kMinNamePadding > parent_->commandsMaxNameLen_) return kMinNamePadding;
  return parent_->commandsMaxNameLen_;
}

// ---- flags ----

FlagSet Command::parentsPflags() {
  FlagSet out;
  for (Command* p = parent_; p; p = p->parent_) out.AddFlagSet(p->pflags_);
  return out;
}

void Command::mergePersistentFlags() {
  // Nothing to add while no flag was defined and no tree changed since.
  if (mergedAt_ == FlagSet::Generation()) return;
  // Own persistent flags go in first, and inherited flags are added only when their name is
  // absent, so a name this command defines hides the parent's flag.
  flags_.AddFlagSet(pflags_);
  // The parents' persistent flags in name order, the nearest parent's flag
  // of a name winning, as parentsPflags() holds them; without building
  // that set.
  std::vector<std::pair<std::string_view, const FlagPtr*>> inherited;
  for (Command* p = parent_; p; p = p->parent_) {
    p->pflags_.VisitAll([&](const FlagPtr& f) { inherited.emplace_back(f->Name, &f); });
  }
  // The stable sort keeps walk order among equal names, so the first flag of each name is the
  // nearest parent's. If root and parent both define --repo, the parent's is kept.
  std::stable_sort(inherited.begin(), inherited.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string_view last;
  for (std::size_t i = 0; i < inherited.size(); ++i) {
    if (i > 0 && inherited[i].first == last) continue;
    last = inherited[i].first;
    flags_.AddFlagIfAbsent(*inherited[i].second);
  }
  mergedAt_ = FlagSet::Generation();
}

FlagSet Command::LocalFlags() {
  mergePersistentFlags();
  FlagSet parents = parentsPflags();
  FlagSet local;
  auto add = [&](const FlagPtr& f) {
    // A flag counts as local unless it is the very flag object a parent passes down, so a
    // same-named flag defined here stays local. Own flags are visited before persistent ones, and
    // the first flag of each name wins.
    if (!local.Lookup(f->Name) && f != parents.Lookup(f->Name)) local.AddFlag(f);
  };
  flags_.VisitAll(add);
  pflags_.VisitAll(add);
  return local;
}

FlagSet Command::InheritedFlags() {
  mergePersistentFlags();
  FlagSet local = LocalFlags();
  FlagSet inherited;
  // The parents' persistent flags, minus any whose name a local flag already uses.
  parentsPflags().VisitAll([&](const FlagPtr& f) {
    if (!inherited.Lookup(f->Name) && !local.Lookup(f->Name)) inherited.AddFlag(f);
  });
  return inherited;
}

FlagSet Command::LocalNonPersistentFlags() {
  FlagSet out;
  LocalFlags().VisitAll([&](const FlagPtr& f) {
    if (!pflags_.Lookup(f->Name)) out.AddFlag(f);
  });
  return out;
}

bool Command::HasAvailableLocalFlags() { return LocalFlags().HasAvailableFlags(); }
bool Command::HasAvailableInheritedFlags() { return InheritedFlags().HasAvailableFlags(); }

core::Error Command::MarkFlagRequired(std::string_view name) {
  // Required() reads this annotation back in ValidateRequiredFlags.
  return flags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

core::Error Command::MarkPersistentFlagRequired(std::string_view name) {
  return pflags_.SetAnnotation(name, std::string(kRequiredAnnotation), {"true"});
}

void Command::InitDefaultHelpFlag() {
  // Merging first lets an inherited --help count, so no second one is defined; -h is used only
  // while no flag claims that shorthand.
  mergePersistentFlags();
  if (flags_.Lookup("help")) return;
  std::string name = Name();
  std::string shorthand = flags_.ShorthandLookup('h') ? "" : "h";
  flags_.BoolP("help", shorthand, false, "help for " + (name.empty() ? std::string("this command") : name));
}

core::Error Command::ParseFlags(const std::vector<std::string>& args) {
  // With parsing disabled, every word, flags included, reaches the handler as typed.
  if (DisableFlagParsing) return {};
  mergePersistentFlags();
  return flags_.Parse(args);
}

core::Error Command::ValidateArgs(const std::vector<std::string>& args) {
  if (!Args) return {};
  return Args(*this, args);
}

core::Error Command::ValidateRequiredFlags() {
  // With parsing disabled no flag can be Changed, so requirements are not enforced.
  if (DisableFlagParsing) return {};
  std::vector<std::string> missing;
  flags_.VisitAll([&](const FlagPtr& f) {
    if (f->Required() && !f->Changed) missing.push_back(f->Name);
  });
  if (missing.empty()) return {};
  std::string names;
  // The separator closes one quote and opens the next, giving: required flag(s) "repo", "title"
  // not set.
  for (std::size_t i = 0; i < missing.size(); ++i) names += (i ? "\", \"" : "") + missing[i];
  return core::Errorf("required flag(s) \"%s\" not set", names);
}

// ---- finding ----

std::vector<std::string> Command::SuggestionsFor(std::string_view typed) {
  std::vector<std::string> out;
  // A distance of zero or below falls back to 2.
  int minDist = SuggestionsMinimumDistance <= 0 ? 2 : SuggestionsMinimumDistance;
  buildAllLazy();
  for (auto* cmd : commands_) {
    if (!cmd->IsAvailableCommand()) continue;
    // A name is suggested when it is within minDist case-insensitively or starts with the typed
    // word, ignoring case; "stauts" suggests "status", and "iss" suggests "issue". Hidden commands
    // and the help command are never suggested.
    bool byDistance = ld(std::string(typed), cmd->Name(), true) <= minDist;
    bool byPrefix = core::ToLower(cmd->Name()).starts_with(core::ToLower(typed));
    if (byDistance || byPrefix) out.push_back(cmd->Name());
  }
  return out;
}

std::string Command::findSuggestions(std::string_view arg) {
  // The block is appended to unknown-command errors and is empty when suggestions are off or none
  // match.
  if (DisableSuggestions) return "";
  auto s = SuggestionsFor(arg);
  if (s.empty()) return "";
  std::string out = "\n\nDid you mean this?\n";
  for (const auto& x : s) out += "\t" + x + "\n";
  return out;
}

Command* Command::findNext(std::string_view next) {
  // Registered subcommands come first in the raw order; only the one named
  // is built.
  for (auto& entry : lazy_) {
    if (entry.name == next || std::find(entry.aliases.begin(), entry.aliases.end(), next) != entry.aliases.end()) {
      return buildLazy(entry);
    }
  }
  // First match by name or alias wins, in the current order of commands_.
  for (auto* cmd : commands_) {
    if (cmd->Name() == next || cmd->HasAlias(next)) return cmd;
  }
  return nullptr;
}

std::pair<Command*, std::vector<std::string>> Command::Find(const std::vector<std::string>& args, core::Error& err) {
  err = {};
  Command* c = this;
  std::vector<std::string> rest = args;
  while (true) {
    // Each level's flags must be merged before stripping, since takesValue consults them to know
    // which words are flag values.
    c->mergePersistentFlags();
    auto words = stripFlags(rest, *c);
    if (words.empty()) break;
    Command* next = c->findNext(words[0]);
    // The first word that names no subcommand ends the walk; it and everything after it stay in
    // rest as arguments.
    if (!next) break;
    // Example: ["issue", "-R", "o/r", "list", "5"] descends root, issue, list and leaves ["-R",
    // "o/r", "5"].
    rest = argsMinusFirstX(rest, *c, words[0]);
    next->calledAs_ = words[0];
    c = next;
  }
  if (!c->Args || c->RejectUnknownSubcommands) {
    // Without an argument rule (or when asked to), a command with
    // subcommands rejects a word that names none of them: at the root
    // always, below it only when asked to.
    if (c->HasSubCommands() && (!c->HasParent() || c->RejectUnknownSubcommands)) {
      auto words = stripFlags(rest, *c);
      if (!words.empty()) {
        // The deepest command reached is still returned with the error, so the caller can print
        // through it.
        err = core::Errorf("unknown command %s for %s%s", core::Quote(words[0]), core::Quote(c->CommandPath()),
                           c->findSuggestions(words[0]));
      }
    }
  }
  return {c, rest};
}

// ---- running ----

void Command::InitDefaultHelpCmd() {
  // A command without subcommands gets no help command.
  if (!HasSubCommands()) return;
  if (!helpCommand_) {
    auto help = std::make_unique<Command>();
    help->Use = "help [command]";
    help->Short = "Help about any command";
    help->Long = "Help provides help for any command in the application.\nSimply type " + Name() +
                 " help [path to command] for full details.";
    // Completes the names of the subcommands that the words so far reach, the help command
    // included, as "name", tab, Short; if the words name an unknown command, no candidates are
    // offered.
    help->ValidArgsFunction = [](Command& c, const std::vector<std::string>& args, const std::string& toComplete) {
      Completions out;
      out.directive = ShellCompDirectiveNoFileComp;
      core::Error err;
      auto [cmd, rest] = c.Root()->Find(args, err);
      if (err) return out;
      if (!cmd) cmd = c.Root();
      for (auto* sub : cmd->Commands()) {
        if ((sub->IsAvailableCommand() || sub == cmd->helpCommand_) && sub->Name().starts_with(toComplete)) {
          out.candidates.push_back(sub->Name() + "\t" + sub->Short);
        }
      }
      return out;
    };
    help->RunE = [](Command& c, const std::vector<std::string>& args) -> core::Error {
      core::Error err;
      auto [cmd, rest] = c.Root()->Find(args, err);
      if (!cmd || err) {
        // An unknown path prints "Unknown help topic [`x`]", then the root's usage.
        c.Print(core::Sprintf("Unknown help topic %s\n", QuoteWordList(args)));
        return c.Root()->Usage();
      }
      // The target's help flag is added first so its usage lists it.
      cmd->InitDefaultHelpFlag();
      return cmd->Help();
    };
    helpCommand_ = help.get();
    AddCommand(std::move(help));
  } else {
    // Keep the help command last in the raw order, as a fresh one would be.
    auto keep = RemoveCommand(helpCommand_);
    helpCommand_ = keep.get();
    AddCommand(std::move(keep));
  }
}

std::pair<Command*, core::Error> Command::ExecuteC() {
  // Any command's ExecuteC runs the root's, with the root's words.
  if (parent_) return Root()->ExecuteC();
  InitDefaultHelpCmd();
  initCompleteCmd();

  core::Error err;
  auto [cmd, flags] = Find(args_, err);
  // Errors from Find are reported with a "--help" hint rather than the usage text, through the
  // command reached.
  if (err) {
    Command* c = cmd ? cmd : this;
    if (!c->SilenceErrors) {
      c->PrintErrln("Error: " + core::SafeText(err.what()));
      c->PrintErr(core::Sprintf("Run '%v --help' for usage.\n", c->CommandPath()));
    }
    return {c, err};
  }
  err = cmd->execute(flags);
  if (err) {
    // ErrHelp comes from --help or from a command without a handler.
    if (core::Is(err, ErrHelp())) {
      // Asked-for help ends the command successfully, as the usage text does
      // after an error: a help text that cannot be written is not reported.
      (void)cmd->Help();
      return {cmd, {}};
    }
    // Either the command that ran or the root can silence errors or usage. Println writes to the
    // root's output when one is set, else to standard error.
    if (!cmd->SilenceErrors && !SilenceErrors) PrintErrln("Error: " + core::SafeText(err.what()));
    if (!cmd->SilenceUsage && !SilenceUsage) Println(cmd->UsageString());
  }
  return {cmd, err};
}

core::Error Command::execute(const std::vector<std::string>& a) {
  // The help flag must exist before parsing, or -h and --help would be unknown flags.
  InitDefaultHelpFlag();
  if (auto err = ParseFlags(a)) return err;
  if (!DisableFlagParsing) {
    auto help = flags_.GetBool("help");
    // A help flag that cannot be read as a bool is not taken as a request.
    if (help.ok() && *help) return ErrHelp();
  }
  // Flags are parsed first, so a group command given bad flags fails instead of showing help.
  if (!Runnable()) return ErrHelp();
  std::vector<std::string> args = DisableFlagParsing ? a : flags_.Args();
  if (auto err = ValidateArgs(args)) return err;
  // Only the nearest PersistentPreRunE up the chain runs, and it receives the command being run,
  // not the one that defined it.
  for (Command* c = this; c; c = c->parent_) {
    if (c->PersistentPreRunE) {
      if (auto err = c->PersistentPreRunE(*this, args)) return err;
      break;
    }
  }
  if (PreRunE) {
    if (auto err = PreRunE(*this, args)) return err;
  }
  // Required flags are checked after both pre-run hooks, so a hook's error is reported ahead of
  // missing flags.
  if (auto err = ValidateRequiredFlags()) return err;
  // RunE is set here, as Runnable() returned true.
  return RunE(*this, args);
}

// ---- output ----

std::shared_ptr<core::Writer> Command::OutOrStdout() const {
  // Each stream is taken from the nearest command, this one or an ancestor, that has one set;
  // OutOrStdout and OutOrStderr search out_ and differ only in the fallback.
  for (const Command* c = this; c; c = c->parent_) {
    if (c->out_) return c->out_;
  }
  return core::Stdout();
}

std::shared_ptr<core::Writer> Command::OutOrStderr() const {
  for (const Command* c = this; c; c = c->parent_) {
    if (c->out_) return c->out_;
  }
  return core::Stderr();
}

std::shared_ptr<core::Writer> Command::ErrOrStderr() const {
  for (const Command* c = this; c; c = c->parent_) {
    if (c->err_) return c->err_;
  }
  return core::Stderr();
}

int Command::InOrStdin() const {
  for (const Command* c = this; c; c = c->parent_) {
    // in_ of -1 means unset; with no command setting it, descriptor 0 is returned.
    if (c->in_ >= 0) return c->in_;
  }
  return 0;
}

// Write errors are discarded.
void Command::Print(std::string_view s) const { (void)OutOrStderr()->Write(s); }
void Command::Println(std::string_view s) const { (void)OutOrStderr()->Write(std::string(s) + "\n"); }
void Command::PrintErr(std::string_view s) const { (void)ErrOrStderr()->Write(s); }
void Command::PrintErrln(std::string_view s) const { (void)ErrOrStderr()->Write(std::string(s) + "\n"); }

std::string Command::UsageString() {
  mergePersistentFlags();
  std::string s = "Usage:";
  bool subs = HasAvailableSubCommands();
  if (Runnable()) s += "\n  " + UseLine();
  if (subs) s += "\n  " + CommandPath() + " [command]";
  if (!Aliases.empty()) s += "\n\nAliases:\n  " + NameAndAliases();
  if (!Example.empty()) s += "\n\nExamples:\n" + Example;
  if (subs) {
    s += "\n\nAvailable Commands:";
    for (auto* c : Commands()) {
      // The help command is not available, so it is matched by name to keep it in the list; names
      // are padded to namePadding().
      if (c->IsAvailableCommand() || c->Name() == "help") {
        s += "\n  " + rpad(c->Name(), c->namePadding()) + " " + c->Short;
      }
    }
  }
  // Flag usage texts are trimmed of trailing white space so each section ends on its last line.
  if (HasAvailableLocalFlags()) s += "\n\nFlags:\n" + trimRightSpace(LocalFlags().FlagUsages());
  if (HasAvailableInheritedFlags()) s += "\n\nGlobal Flags:\n" + trimRightSpace(InheritedFlags().FlagUsages());
  if (subs) s += "\n\nUse \"" + CommandPath() + " [command] --help\" for more information about a command.";
  s += "\n";
  return s;
}

std::string Command::HelpString() {
  mergePersistentFlags();
  std::string s;
  // Long is preferred; Short is the fallback. Usage follows only for a command that runs or has
  // subcommands.
  const std::string& text = Long.empty() ? Short : Long;
  if (!text.empty()) s += trimRightSpace(text) + "\n\n";
  if (Runnable() || HasSubCommands()) s += UsageString();
  return s;
}

core::Error Command::Help() { return OutOrStdout()->Write(HelpString()); }

core::Error Command::Usage() { return OutOrStderr()->Write(UsageString()); }

}  // namespace kov::cmdtree
