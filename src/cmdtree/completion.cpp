// Shell completion: the hidden `__complete` command that answers the
// candidates for a command line, and the scripts that make bash, zsh, fish
// and PowerShell ask it.
#include <algorithm>

#include "cmdtree/args.hpp"
#include "cmdtree/command.hpp"
#include "cmdtree/scripts.hpp"
#include "core/gofmt.hpp"

namespace kov::cmdtree {

namespace {


// Joins the names of the listed bits that are set in d with ", ". A value of 64 or more returns
// only the error text and drops the collected names. When none of the listed bits is set, the
// result is "ShellCompDirectiveDefault".
std::string directiveString(int d) {
  std::vector<std::string> names;
  if (d & ShellCompDirectiveError) names.push_back("ShellCompDirectiveError");
  if (d & ShellCompDirectiveNoSpace) names.push_back("ShellCompDirectiveNoSpace");
  if (d & ShellCompDirectiveNoFileComp) names.push_back("ShellCompDirectiveNoFileComp");
  if (d & ShellCompDirectiveFilterFileExt) names.push_back("ShellCompDirectiveFilterFileExt");
  if (d & ShellCompDirectiveFilterDirs) names.push_back("ShellCompDirectiveFilterDirs");
  if (d & ShellCompDirectiveKeepOrder) names.push_back("ShellCompDirectiveKeepOrder");
  if (d >= 64) return core::Sprintf("ERROR: unexpected ShellCompDirective value: %d", d);
  if (names.empty()) return "ShellCompDirectiveDefault";
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
  return out;
}

// Hidden flags give nothing. Otherwise the long form "--name" and, if present, the short form "-s"
// are each kept only when they start with the typed prefix, and each is followed by a tab and the
// usage. For example, "-" keeps both forms, while "--v" keeps only the long one.
std::vector<std::string> flagNameCompletions(const FlagPtr& f, std::string_view toComplete) {
  std::vector<std::string> out;
  if (f->Hidden) return out;
  std::string name = "--" + f->Name;
  if (name.starts_with(toComplete)) out.push_back(name + "\t" + f->Usage);
  if (!f->Shorthand.empty()) {
    std::string s = "-" + f->Shorthand;
    if (s.starts_with(toComplete)) out.push_back(s + "\t" + f->Usage);
  }
  return out;
}

// Offers the names of required flags that this command line has not set yet. Inherited flags are
// visited first, then the command's own, each set in name order.
std::vector<std::string> completeRequiredFlags(Command& cmd, std::string_view toComplete) {
  std::vector<std::string> out;
  auto visit = [&](const FlagPtr& f) {
    if (f->Required() && !f->Changed) {
      auto c = flagNameCompletions(f, toComplete);
      out.insert(out.end(), c.begin(), c.end());
    }
  };
  cmd.InheritedFlags().VisitAll(visit);
  cmd.NonInheritedFlags().VisitAll(visit);
  return out;
}

// Formats words the way a Go slice prints, for error texts: {"a","b"} gives "[a b]", and an empty
// list gives "[]".
std::string wordsText(const std::vector<std::string>& words) {
  std::string out = "[";
  for (std::size_t i = 0; i < words.size(); ++i) out += (i ? " " : "") + words[i];
  return out + "]";
}

}  // namespace

// Adds the hidden completion command only once, and only when the raw args name it. It is added to
// the tree first so that Find can resolve to it, and it is kept only if Find lands on it.
void Command::initCompleteCmd() {
  if (completeCommand_) return;
  // Only a command line holding the command's name can be a completion
  // request.
  bool named = std::any_of(args_.begin(), args_.end(), [](const std::string& a) {
    return a == kShellCompRequestCmd || a == kShellCompNoDescRequestCmd;
  });
  if (!named) return;
  auto cmd = std::make_unique<Command>();
  cmd->Use = core::Sprintf("%s [command-line]", kShellCompRequestCmd);
  cmd->Aliases = {std::string(kShellCompNoDescRequestCmd)};
  cmd->DisableFlagsInUseLine = true;
  cmd->Hidden = true;
  // The words after the command name are the line being completed, flags included, so they must
  // reach RunE unparsed.
  cmd->DisableFlagParsing = true;
  cmd->Args = MinimumNArgs(1);
  cmd->Short = "Request shell completion choices for the specified command-line";
  cmd->Long = core::Sprintf(
      "%s is a special command that is used by the shell completion logic\n"
      "to request completion choices for the specified command-line.",
      kShellCompRequestCmd);
  // The output has one candidate per line, then ":" and the directive number. The human-readable
  // trace goes to the error stream so it never mixes with the candidates on standard output.
  cmd->RunE = [](Command& self, const std::vector<std::string>& args) -> core::Error {
    core::Error err;
    auto [finalCmd, comps] = self.GetCompletions(args, err);
    if (err) self.PrintErr("[Error] " + err.what() + "\n");
    // When called through the no-description alias, everything from the first tab on is dropped,
    // which removes the usage or Short text.
    bool noDesc = self.CalledAs() == kShellCompNoDescRequestCmd;
    std::string out;
    for (std::string c : comps.candidates) {
      if (noDesc) c = c.substr(0, c.find('\t'));
      // Only the first line is kept and edge whitespace is trimmed, because a newline inside a
      // candidate would break the one-candidate-per-line protocol.
      c = c.substr(0, c.find('\n'));
      while (!c.empty() && (c.back() == ' ' || c.back() == '\t' || c.back() == '\r')) c.pop_back();
      while (!c.empty() && (c.front() == ' ' || c.front() == '\t')) c.erase(c.begin());
      out += c + "\n";
    }
    out += core::Sprintf(":%d\n", comps.directive);
    // Falls back to the completion command itself when no final command was returned.
    Command* target = finalCmd ? finalCmd : &self;
    (void)target->OutOrStdout()->Write(out);
    target->PrintErr("Completion ended with directive: " + directiveString(comps.directive) + "\n");
    return {};
  };
  Command* added = AddCommand(std::move(cmd));
  core::Error err;
  auto [found, rest] = Find(args_, err);
  if (err || found != added) {
    // Only a completion request gets the command, so that it cannot show
    // up anywhere else.
    RemoveCommand(added);
    return;
  }
  completeCommand_ = added;
}

// The last word is the one being completed (it may be empty). The other words are resolved from
// the root to the final command. The steps then run in order: decide whether the word is a flag
// value, parse the flags, then gather flag names, subcommands, required flags, ValidArgs and
// ValidArgsFunction results.
std::pair<Command*, Completions> Command::GetCompletions(const std::vector<std::string>& args, core::Error& err) {
  err = {};
  Completions res;
  std::string toComplete = args.empty() ? std::string() : args.back();
  // For example, {"sub","--fl"} gives toComplete "--fl" and trimmed {"sub"}.
  std::vector<std::string> trimmed(args.begin(), args.empty() ? args.end() : args.end() - 1);

  Command* root = Root();
  auto [finalCmd, finalArgs] = root->Find(trimmed, err);
  if (err) {
    err = core::Errorf("unable to find a command for arguments: %s", wordsText(trimmed));
    return {this, res};
  }
  // The help flag must exist before parsing so that a "--help" on the line is recognised and can
  // end completion below.
  if (!finalCmd->DisableFlagParsing) finalCmd->InitDefaultHelpFlag();
  FlagSet& flags = finalCmd->Flags();

  // Is the word a flag's value?
  FlagPtr valueOf;
  if (!finalCmd->DisableFlagParsing) {
    // Handles the "--name=val" and "-n=val" forms. For "--out=fi", the flag is found by "out" and
    // the word to complete becomes "fi". A single-dash name longer than two characters finds no
    // flag and is an error.
    if (toComplete.starts_with("-") && toComplete.find('=') != std::string::npos) {
      std::string name = toComplete.substr(0, toComplete.find('='));
      FlagPtr f = name.starts_with("--") ? flags.Lookup(name.substr(2))
                  : name.size() == 2      ? flags.ShorthandLookup(name[1])
                                          : nullptr;
      if (!f) {
        err = core::Errorf("Subcommand '%s' does not support flag '%s'", finalCmd->Name(),
                           name.substr(name.find_first_not_of('-')));
        return {finalCmd, res};
      }
      valueOf = f;
      toComplete = toComplete.substr(toComplete.find('=') + 1);
    } else if (!finalArgs.empty()) {
      const std::string& last = finalArgs.back();
      if (last.starts_with("-") && last != "--" && std::find(last.begin(), last.end(), '=') == last.end()) {
        FlagPtr f = last.starts_with("--") ? flags.Lookup(last.substr(2))
                    : last.size() >= 2     ? flags.ShorthandLookup(last.back())
                                           : nullptr;
        if (f && f->NoOptDefVal.empty()) {
          valueOf = f;
          finalArgs.pop_back();
        }
      }
    }
  }

  // This is checked before parsing because FlagSet::Parse does not keep "--" among the remaining
  // words.
  bool afterDash = std::find(finalArgs.begin(), finalArgs.end(), "--") != finalArgs.end();
  if (auto perr = finalCmd->ParseFlags(finalArgs)) {
    err = core::Errorf("Error while parsing flags from args %s: %s", wordsText(finalArgs), perr.what());
    return {finalCmd, res};
  }
  if (!finalCmd->DisableFlagParsing) {
    // Once help is asked for, there is nothing left to complete, so files are not offered either.
    if (flags.Changed("help")) {
      res.directive = ShellCompDirectiveNoFileComp;
      return {finalCmd, res};
    }
    finalArgs = flags.Args();
  }
  if (valueOf && !afterDash) {
    // No flag offers its own candidates: the shell's default applies.
    return {finalCmd, res};
  }

  auto& out = res.candidates;
  // A word that looks like a flag name offers the unset required flags first. Only when none of
  // those match does it offer every flag not yet set, plus slice and array flags even if set,
  // because those can be repeated.
  if (!valueOf && !afterDash && toComplete.starts_with("-") && toComplete.find('=') == std::string::npos) {
    out = completeRequiredFlags(*finalCmd, toComplete);
    if (out.empty()) {
      auto visit = [&](const FlagPtr& f) {
        std::string type = f->Val->Type();
        if (!f->Changed || type.find("Slice") != std::string::npos || type.find("Array") != std::string::npos) {
          auto c = flagNameCompletions(f, toComplete);
          out.insert(out.end(), c.begin(), c.end());
        }
      };
      finalCmd->InheritedFlags().VisitAll(visit);
      finalCmd->NonInheritedFlags().VisitAll(visit);
    }
    res.directive = ShellCompDirectiveNoFileComp;
    if (out.size() == 1 && !out[0].empty() && out[0].back() == '=') res.directive = ShellCompDirectiveNoSpace;
    // With flag parsing disabled, the flag names are not returned alone; they are combined with
    // the candidates gathered below.
    if (!finalCmd->DisableFlagParsing) return {finalCmd, res};
  }

  // Subcommands are offered only when there is no positional word yet and no local, non-persistent
  // flag has been set.
  bool localFlagGiven = false;
  finalCmd->LocalNonPersistentFlags().VisitAll([&](const FlagPtr& f) {
    if (f->Changed) localFlagGiven = true;
  });
  if (finalArgs.empty() && !localFlagGiven) {
    std::vector<std::string> byAlias;
    for (auto* sub : finalCmd->Commands()) {
      // Unavailable commands are skipped, except the help command.
      if (!sub->IsAvailableCommand() && sub != finalCmd->HelpCommand()) continue;
      if (sub->Name().starts_with(toComplete)) {
        out.push_back(sub->Name() + "\t" + sub->Short);
      } else {
        for (const auto& a : sub->Aliases) {
          if (a.starts_with(toComplete)) {
            byAlias.push_back(a + "\t" + sub->Short);
            break;
          }
        }
      }
      // Set inside the loop, so file completion is turned off as soon as any listed subcommand
      // exists, whether or not its name matched.
      res.directive = ShellCompDirectiveNoFileComp;
    }
    // An alias is offered when no name fits what was typed.
    if (out.empty()) out = std::move(byAlias);
  }

  // Required flags are added even when the word does not start with "-". An empty word matches
  // every unset required flag.
  auto required = completeRequiredFlags(*finalCmd, toComplete);
  out.insert(out.end(), required.begin(), required.end());

  // ValidArgs applies only to the first positional word.
  if (!finalCmd->ValidArgs.empty() && finalArgs.empty()) {
    for (const auto& v : finalCmd->ValidArgs) {
      if (v.starts_with(toComplete)) out.push_back(v);
    }
    if (!out.empty()) res.directive = ShellCompDirectiveNoFileComp;
  }
  // The function's directive replaces any directive chosen above, and its candidates are appended
  // without prefix filtering.
  if (finalCmd->ValidArgsFunction) {
    auto more = finalCmd->ValidArgsFunction(*finalCmd, finalArgs, toComplete);
    out.insert(out.end(), more.candidates.begin(), more.candidates.end());
    res.directive = more.directive;
  }
  return {finalCmd, res};
}

// Each generator writes its shell's script built for the root command's name, whichever command it
// is called on.
core::Error Command::GenBashCompletion(core::Writer& w) { return w.Write(BashCompletionScript(Root()->Name())); }

core::Error Command::GenZshCompletion(core::Writer& w) { return w.Write(ZshCompletionScript(Root()->Name())); }

core::Error Command::GenFishCompletion(core::Writer& w, bool includeDesc) {
  return w.Write(FishCompletionScript(Root()->Name(), includeDesc));
}

core::Error Command::GenPowerShellCompletionWithDesc(core::Writer& w) {
  return w.Write(PowerShellCompletionScript(Root()->Name(), true));
}

}  // namespace kov::cmdtree
