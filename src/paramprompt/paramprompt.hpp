#pragma once
// Prompting for missing parameters. Installed on commands of the tree, it
// wraps each command's pre-run check: when the check fails, it works out
// which positional arguments and flags are missing, asks for them, and
// hands the answers to the command's handler. Installing it on a tree also
// sorts every visited command's subcommands by name, which decides which of
// two commands sharing a word (a name and another's alias) is reached.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cmdtree/command.hpp"
#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::paramprompt {

enum ParamType : int {
  ParamTypeString = 0,
  ParamTypeNumber = 1,
  ParamTypeBool = 2,
  ParamTypeEnum = 3,
  ParamTypeStringSlice = 4,
};

struct ParamInfo {
  std::string Name;  // "arg1", "arg2", ... for positional parameters; else the flag's name
  ParamType Type = ParamTypeString;
  bool Required = false;
  std::string DefaultValue;
  std::string Description;
  std::vector<std::string> EnumValues;
  bool IsPositional = false;
  int Index = 0;
};

struct CommandInfo {
  cmdtree::Command* Command = nullptr;
  std::vector<ParamInfo> Params;
  std::vector<int> MissingArgs;
  std::vector<std::string> MissingFlag;
};

using Value = std::variant<std::string, std::int64_t, bool, std::vector<std::string>>;
using Answers = std::map<std::string, Value>;

inline constexpr std::string_view kFallbackArgsAnnotation = "tui_fallback_args";

// Installs the hook on root and, depth first, on every command below it,
// sorting each visited command's subcommands by name.
void EnableTUIFallbackForAllCommands(cmdtree::Command& root);
// Installs the hook on one command (pre-run hook and handler wrapper).
void EnableTUIFallbackForCommand(cmdtree::Command& cmd);

core::Error ApplyTUIFallback(cmdtree::Command& cmd, const std::vector<std::string>& args);
core::Result<CommandInfo> GetCommandInfo(cmdtree::Command& cmd, const std::vector<std::string>& args);
core::Result<Answers> PromptForMissingParams(const CommandInfo& info);
core::Result<Value> PromptForParam(const ParamInfo& param);
core::Result<std::vector<std::string>> InjectValues(cmdtree::Command& cmd, const std::vector<std::string>& args,
                                                     const Answers& answers);
// The argument list stored on the command by the pre-run hook.
std::pair<std::vector<std::string>, bool> GetTUIFallbackArgs(cmdtree::Command& cmd);
// Splits at ",", trims each piece and drops empty ones.
std::vector<std::string> SplitAndTrim(const std::string& s);

}  // namespace kov::paramprompt
