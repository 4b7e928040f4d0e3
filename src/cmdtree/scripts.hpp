#pragma once
// The completion scripts for each shell. Each asks the program for the
// candidates of the word under the cursor by running
// `<program> __complete <words...> <current word>` and reads one candidate
// per line (a tab separates the description) and a last line ":<directive>".
#include <string>
#include <string_view>

namespace kov::cmdtree {

std::string BashCompletionScript(std::string_view program);
std::string ZshCompletionScript(std::string_view program);
std::string FishCompletionScript(std::string_view program, bool includeDesc);
std::string PowerShellCompletionScript(std::string_view program, bool includeDesc);

}  // namespace kov::cmdtree
