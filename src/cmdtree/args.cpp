/*
 * Builds the positional-argument rules as closures that a command calls, through
 * Command::ValidateArgs, with itself and its words once flags are parsed. Each returns an empty
 * error when the words pass. The counting rules capture their bounds by value and compare the word
 * count as an int; OnlyValidArgs reads the command's ValidArgs and suggestion settings at call
 * time; MatchAll chains any of them.
 */
#include "cmdtree/args.hpp"

#include <algorithm>

#include "core/gofmt.hpp"

namespace kov::cmdtree {

PositionalArgs NoArgs() {
  return [](Command& cmd, const std::vector<std::string>& args) -> core::Error {
    if (!args.empty()) {
      return core::Errorf("unknown command %s for %s", core::Quote(args[0]), core::Quote(cmd.CommandPath()));
    }
    return {};
  };
}

PositionalArgs ArbitraryArgs() {
  return [](Command&, const std::vector<std::string>&) -> core::Error { return {}; };
}

PositionalArgs MinimumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> core::Error {
    if (int(args.size()) < n) return core::Errorf("requires at least %d arg(s), only received %d", n, args.size());
    return {};
  };
}

PositionalArgs MaximumNArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> core::Error {
    if (int(args.size()) > n) return core::Errorf("accepts at most %d arg(s), received %d", n, args.size());
    return {};
  };
}

PositionalArgs ExactArgs(int n) {
  return [n](Command&, const std::vector<std::string>& args) -> core::Error {
    if (int(args.size()) != n) return core::Errorf("accepts %d arg(s), received %d", n, args.size());
    return {};
  };
}

PositionalArgs RangeArgs(int min, int max) {
  return [min, max](Command&, const std::vector<std::string>& args) -> core::Error {
    // Both bounds are inclusive: RangeArgs(1, 2) accepts one or two words, and three words give
    // "accepts between 1 and 2 arg(s), received 3".
    if (int(args.size()) < min || int(args.size()) > max) {
      return core::Errorf("accepts between %d and %d arg(s), received %d", min, max, args.size());
    }
    return {};
  };
}

PositionalArgs OnlyValidArgs() {
  return [](Command& cmd, const std::vector<std::string>& args) -> core::Error {
    // A command without ValidArgs accepts every word.
    if (cmd.ValidArgs.empty()) return {};
    std::vector<std::string> valid;
    // Entries may carry a completion description after a tab, and only the part before the first
    // tab is compared. An entry of json, a tab and a description accepts "json"; an entry without
    // a tab is compared whole.
    for (const auto& v : cmd.ValidArgs) valid.push_back(v.substr(0, v.find('\t')));
    for (const auto& a : args) {
      if (std::find(valid.begin(), valid.end(), a) == valid.end()) {
        std::string suggestions;
        auto s = cmd.SuggestionsFor(args[0]);
        if (!s.empty() && !cmd.DisableSuggestions) {
          suggestions = "\n\nDid you mean this?\n";
          for (const auto& x : s) suggestions += "\t" + x + "\n";
        }
        return core::Errorf("invalid argument %s for %s%s", core::Quote(a), core::Quote(cmd.CommandPath()),
                            suggestions);
      }
    }
    return {};
  };
}

PositionalArgs MatchAll(std::vector<PositionalArgs> rules) {
  return [rules = std::move(rules)](Command& cmd, const std::vector<std::string>& args) -> core::Error {
    // Rules run in list order and the first non-empty error is returned; an empty list accepts any
    // words.
    for (const auto& r : rules) {
      if (auto err = r(cmd, args)) return err;
    }
    return {};
  };
}

}  // namespace kov::cmdtree
