/*
 * Lets a command ask interactively for missing positional arguments and required flags when its
 * own argument check fails. EnableTUIFallbackForCommand wraps PreRunE. On a failed check,
 * GetCommandInfo reads the parameters from the Args validator's error text and the local flags,
 * PromptForMissingParams asks for them, and InjectValues sets the flags and builds the argument
 * list. The list is stored in a process-wide map keyed by command path under g_mu, checked again,
 * and copied into a command annotation as comma-joined text. The wrapped RunE reads that
 * annotation back and runs with those arguments in place of the ones given.
 */
#include "paramprompt/paramprompt.hpp"

#include <mutex>

#include "cmdtree/flag.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/writer.hpp"
#include "prompt/prompt.hpp"

namespace kov::paramprompt {

namespace {

// Argument lists built by the hook, by command path.
std::mutex g_mu;
// A function-local static, so the map exists before its first use.
std::map<std::string, std::vector<std::string>>& fallbackArgs() {
  static std::map<std::string, std::vector<std::string>> m;
  return m;
}

// Returns a copy taken under the lock; found is false when no list was stored for this path.
std::pair<std::vector<std::string>, bool> getArgsForCommand(cmdtree::Command& cmd) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = fallbackArgs().find(cmd.CommandPath());
  if (it == fallbackArgs().end()) return {{}, false};
  return {it->second, true};
}

const std::vector<std::string>* enumValuesFor(const std::string& command, const std::string& flag) {
  // Keyed by command name and flag name; a pair with no entry gives nullptr and the flag stays a
  // plain string.
  static const std::map<std::pair<std::string, std::string>, std::vector<std::string>> table = {
      {{"pr", "state"}, {"open", "closed", "merged", "all"}},
      {{"issue", "state"}, {"open", "closed", "all"}},
      {{"auth", "platform"}, {"github", "gitlab", "gitea", "forgejo", "bitbucket"}},
      {{"pr merge", "method"}, {"merge", "squash", "rebase"}},
  };
  auto it = table.find({command, flag});
  return it == table.end() ? nullptr : &it->second;
}

// Unknown type names fall back to plain string.
ParamType paramTypeOf(const std::string& type) {
  if (type == "bool") return ParamTypeBool;
  static const char* ints[] = {"int", "int8", "int16", "int32", "int64", "uint", "uint8", "uint16", "uint32", "uint64"};
  for (const char* t : ints) {
    if (type == t) return ParamTypeNumber;
  }
  if (type == "stringSlice") return ParamTypeStringSlice;
  return ParamTypeString;
}

// Everything here is read from the wording of the validator's error. For "accepts 2 arg(s)" with
// no arguments given, the pieces "accepts" and "2" give want = 2, and arg1 and arg2 are added.
void analyzePositionalArgs(cmdtree::Command& cmd, const std::vector<std::string>& args, CommandInfo& info) {
  if (!cmd.Args) return;
  auto err = cmd.Args(cmd, args);
  if (!err) return;
  std::string text = err.what();
  if ((core::Contains(text, "accepts 1 arg") || core::Contains(text, "requires at least 1 arg")) && args.empty()) {
    ParamInfo p;
    p.Name = "arg1";
    p.Type = ParamTypeString;
    p.Required = true;
    p.Description = "Required argument";
    p.IsPositional = true;
    p.Index = 0;
    info.Params.push_back(p);
  }
  if (core::Contains(text, "accepts") && core::Contains(text, "arg(s)")) {
    auto pieces = core::Split(text, " ");
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
      if (pieces[i] != "accepts") continue;
      const std::string& n = pieces[i + 1];
      // n is all digits and at most nine characters, so std::stoi cannot throw or overflow.
      if (n.empty() || n.find_first_not_of("0123456789") != std::string::npos || n.size() > 9) continue;
      int want = std::stoi(n);
      // Starts after the arguments already given, so only later positions are added.
      for (int pos = int(args.size()); pos < want; ++pos) {
        ParamInfo p;
        p.Name = "arg" + std::to_string(pos + 1);
        p.Type = ParamTypeString;
        p.Required = true;
        p.Description = core::Sprintf("Argument %d", pos + 1);
        p.IsPositional = true;
        p.Index = pos;
        info.Params.push_back(p);
      }
      break;
    }
  }
}

void analyzeFlags(cmdtree::Command& cmd, CommandInfo& info) {
  cmd.LocalFlags().VisitAll([&](const cmdtree::FlagPtr& f) {
    if (f->Hidden) return;
    ParamInfo p;
    p.Name = f->Name;
    p.Type = paramTypeOf(f->Val->Type());
    if (p.Type == ParamTypeString) {
      if (auto* values = enumValuesFor(cmd.Name(), f->Name)) {
        p.Type = ParamTypeEnum;
        p.EnumValues = *values;
      }
    }
    // A flag counts as required only when both its default and its no-option default are empty.
    p.Required = f->DefValue.empty() && f->NoOptDefVal.empty();
    p.DefaultValue = f->DefValue;
    p.Description = f->Usage;
    info.Params.push_back(std::move(p));
  });
}

std::vector<std::string> findMissingFlags(cmdtree::Command& cmd, const CommandInfo& info) {
  std::vector<std::string> out;
  auto own = cmd.LocalFlags();
  for (const auto& p : info.Params) {
    // Only required local flags that were not set on the command line are reported.
    if (p.IsPositional || !p.Required) continue;
    auto f = own.Lookup(p.Name);
    if (f && !f->Changed) out.push_back(p.Name);
  }
  return out;
}

std::string valueText(const Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  // The remaining alternative is the string list, printed through core::Value.
  return core::Value(std::get<std::vector<std::string>>(v)).String();
}

core::Error injectFlagValue(cmdtree::Command& cmd, const std::string& name, const Value& value) {
  auto f = cmd.LocalFlags().Lookup(name);
  if (!f) return core::Errorf("flag %s not found", name);
  std::string text;
  // Lists are passed to Set as one comma-joined text, in the form string-slice flags parse.
  if (auto* list = std::get_if<std::vector<std::string>>(&value)) {
    text = core::Join(*list, ",");
  } else {
    text = valueText(value);
  }
  return f->Val->Set(text);
}

core::Error askText(const std::string& message, bool required, std::string& out) {
  prompt::Answer a;
  prompt::AskOptions opts;
  if (required) opts.Validators.push_back(prompt::Required);
  if (auto err = prompt::AskOne(prompt::Input{message, "", {}}, a, opts)) return err;
  out = a.Text;
  return {};
}

}  // namespace

std::vector<std::string> SplitAndTrim(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  for (const auto& piece : core::Split(s, ",")) {
    std::string t(core::TrimSpace(piece));
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

void EnableTUIFallbackForCommand(cmdtree::Command& cmd) {
  // With no PreRunE, a check that always succeeds stands in, so the wrapper never prompts for such
  // a command.
  cmdtree::RunFunc check = cmd.PreRunE;
  if (!check) check = [](cmdtree::Command&, const std::vector<std::string>&) -> core::Error { return {}; };
  cmd.PreRunE = [check](cmdtree::Command& c, const std::vector<std::string>& args) -> core::Error {
    // A passing original check means nothing is missing and no prompt is shown.
    if (!check(c, args)) return {};
    if (auto err = ApplyTUIFallback(c, args)) return core::Errorf("TUI fallback failed: %w", err);
    // found is true only if ApplyTUIFallback stored a list under this command's path.
    auto [list, found] = getArgsForCommand(c);
    if (!found) return {};
    // The completed list goes through the same check, so answers that are still invalid stop the
    // run.
    if (auto err = check(c, list)) return core::Errorf("validation failed after TUI fallback: %w", err);
    // The annotation is what carries the list from PreRunE to RunE.
    c.Annotations[std::string(kFallbackArgsAnnotation)] = core::Join(list, ",");
    return {};
  };
  if (cmd.RunE) {
    cmdtree::RunFunc run = cmd.RunE;
    cmd.RunE = [run](cmdtree::Command& c, const std::vector<std::string>& args) -> core::Error {
      // An annotation, even an empty one, replaces the arguments from the command line.
      auto [stored, found] = GetTUIFallbackArgs(c);
      return run(c, found ? stored : args);
    };
  }
}

// Wraps the root first, then each subcommand depth-first.
void EnableTUIFallbackForAllCommands(cmdtree::Command& root) {
  EnableTUIFallbackForCommand(root);
  for (auto* sub : root.Commands()) EnableTUIFallbackForAllCommands(*sub);
}

std::pair<std::vector<std::string>, bool> GetTUIFallbackArgs(cmdtree::Command& cmd) {
  auto it = cmd.Annotations.find(std::string(kFallbackArgsAnnotation));
  if (it == cmd.Annotations.end()) return {{}, false};
  // Empty stored text means the fallback ran with no arguments: found, with an empty list.
  if (it->second.empty()) return {{}, true};
  return {core::Split(it->second, ","), true};
}

core::Result<CommandInfo> GetCommandInfo(cmdtree::Command& cmd, const std::vector<std::string>& args) {
  CommandInfo info;
  info.Command = &cmd;
  analyzePositionalArgs(cmd, args, info);
  analyzeFlags(cmd, info);
  // Missing positions are recorded only when no arguments were given at all.
  if (args.empty()) {
    for (const auto& p : info.Params) {
      if (p.IsPositional && p.Required) info.MissingArgs.push_back(p.Index);
    }
  }
  info.MissingFlag = findMissingFlags(cmd, info);
  return info;
}

core::Error ApplyTUIFallback(cmdtree::Command& cmd, const std::vector<std::string>& args) {
  auto info = GetCommandInfo(cmd, args);
  if (!info) return info.err();
  // With nothing missing, no prompt is shown and no list is stored.
  if (info->MissingArgs.empty() && info->MissingFlag.empty()) return {};
  auto answers = PromptForMissingParams(*info);
  if (!answers) return core::Errorf("failed to prompt for missing parameters: %w", answers.err());
  auto list = InjectValues(cmd, args, *answers);
  if (!list) return core::Errorf("failed to inject values: %w", list.err());
  // The lock covers only the map write, not the prompts.
  std::lock_guard<std::mutex> lk(g_mu);
  fallbackArgs()[cmd.CommandPath()] = *list;
  return {};
}

core::Result<Answers> PromptForMissingParams(const CommandInfo& info) {
  std::vector<const ParamInfo*> ask;
  // Positional arguments are asked first, in MissingArgs order, then flags in MissingFlag order.
  for (int index : info.MissingArgs) {
    for (const auto& p : info.Params) {
      if (p.IsPositional && p.Index == index) {
        ask.push_back(&p);
        break;
      }
    }
  }
  for (const auto& name : info.MissingFlag) {
    for (const auto& p : info.Params) {
      if (!p.IsPositional && p.Name == name) {
        ask.push_back(&p);
        break;
      }
    }
  }
  Answers answers;
  // Returns before printing, so nothing is written when there is nothing to ask.
  if (ask.empty()) return answers;
  auto out = core::Stdout();
  (void)out->Write("\nMissing required parameters. Please provide them:\n");
  for (const auto* p : ask) {
    (void)out->Write(core::Sprintf("\n%s:\n", p->Description));
    auto v = PromptForParam(*p);
    if (!v) return v.err();
    // The key "arg" + index + 1 is the form InjectValues reads back as a position.
    std::string key = p->IsPositional ? core::Sprintf("arg%d", p->Index + 1) : p->Name;
    answers[key] = *v;
  }
  return answers;
}

core::Result<Value> PromptForParam(const ParamInfo& param) {
  switch (param.Type) {
    case ParamTypeString: {
      std::string text;
      if (auto err = askText(param.Description, param.Required, text)) return core::Errorf("prompt cancelled: %w", err);
      return Value(text);
    }
    case ParamTypeNumber: {
      std::string text;
      if (auto err = askText(param.Description, param.Required, text)) return core::Errorf("prompt cancelled: %w", err);
      // Parsed in base 10; text that is not a number fails the prompt instead of being asked
      // again.
      auto n = cmdtree::ParseGoInt(text, 10);
      if (!n) return core::Errorf("invalid number: %w", n.err());
      return Value(*n);
    }
    case ParamTypeBool: {
      prompt::Answer a;
      // Defaults to no and has no Required validator, so it always gives an answer.
      if (auto err = prompt::AskOne(prompt::Confirm{param.Description, false}, a, {})) {
        return core::Errorf("prompt cancelled: %w", err);
      }
      return Value(a.Yes);
    }
    case ParamTypeEnum: {
      if (param.EnumValues.empty()) return core::Errorf("no enum values provided for %s", param.Name);
      prompt::Answer a;
      prompt::AskOptions opts;
      if (param.Required) opts.Validators.push_back(prompt::Required);
      prompt::Select sel;
      sel.Message = param.Description;
      sel.Options = param.EnumValues;
      if (auto err = prompt::AskOne(sel, a, opts)) return core::Errorf("prompt cancelled: %w", err);
      return Value(a.Text);
    }
    case ParamTypeStringSlice: {
      std::string text;
      if (auto err = askText(param.Description + " (comma-separated):", param.Required, text)) {
        return core::Errorf("prompt cancelled: %w", err);
      }
      return Value(SplitAndTrim(text));
    }
  }
  // Reached only for a ParamType value outside the cases above.
  return core::Errorf("unsupported parameter type: %v", int(param.Type));
}

core::Result<std::vector<std::string>> InjectValues(cmdtree::Command& cmd, const std::vector<std::string>& args,
                                                     const Answers& answers) {
  // Starts from the given arguments, so answers fill or extend them.
  std::vector<std::string> out = args;
  for (const auto& [key, value] : answers) {
    if (key.rfind("arg", 0) != 0) continue;
    std::string rest = key.substr(3);
    // The index must be all digits, at most nine long and at least 1. For "arg3" with one argument
    // given, the list grows to three, slot 2 gets the answer and slot 1 stays empty.
    if (rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos || rest.size() > 9 ||
        std::stoi(rest) < 1) {
      return core::Errorf("invalid argument index: %s", key);
    }
    std::size_t n = std::size_t(std::stoi(rest));
    if (out.size() < n) out.resize(n);
    out[n - 1] = valueText(value);
  }
  // Flags are set after all positions. The first failing flag stops the loop, and flags set before
  // it keep their new values.
  for (const auto& [key, value] : answers) {
    if (key.rfind("arg", 0) == 0) continue;
    if (auto err = injectFlagValue(cmd, key, value)) return core::Errorf("failed to inject flag %s: %w", key, err);
  }
  return out;
}

}  // namespace kov::paramprompt
