#pragma once
// Positional-argument rules and their error texts.
#include <vector>

#include "cmdtree/command.hpp"

namespace kov::cmdtree {

// No words: "unknown command %q for %q".
PositionalArgs NoArgs();
// Any words.
PositionalArgs ArbitraryArgs();
// "requires at least %d arg(s), only received %d"
PositionalArgs MinimumNArgs(int n);
// "accepts at most %d arg(s), received %d"
PositionalArgs MaximumNArgs(int n);
// "accepts %d arg(s), received %d"
PositionalArgs ExactArgs(int n);
// "accepts between %d and %d arg(s), received %d"
PositionalArgs RangeArgs(int min, int max);
// Every word must be one of the command's ValidArgs:
// "invalid argument %q for %q%s".
PositionalArgs OnlyValidArgs();
// The rules in order; the first failure wins.
PositionalArgs MatchAll(std::vector<PositionalArgs> rules);

}  // namespace kov::cmdtree
