// The alias rewrite of the first words of a command line.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

#include "cli/cli.hpp"

namespace kov::cli {

namespace {

// Two single words and twelve dotted pairs, sorted by key (a table in the
// program's read-only data: nothing to build at start-up).
struct alias {
  std::string_view from, to;
};
constexpr alias kCommandAliases[] = {
    {"auth.add", "auth.login"},     {"auth.rm", "auth.logout"},     {"ci.ls", "ci.list"},
    {"ci.show", "ci.view"},         {"issue.ls", "issue.list"},     {"issue.show", "issue.view"},
    {"issues", "issue"},            {"pr.ls", "pr.list"},           {"pr.show", "pr.view"},
    {"pull-request", "pr"},         {"release.ls", "release.list"}, {"release.show", "release.view"},
    {"repo.ls", "repo.list"},       {"repo.show", "repo.view"},
};
static_assert(std::is_sorted(std::begin(kCommandAliases), std::end(kCommandAliases),
                             [](const alias& a, const alias& b) { return a.from < b.from; }));

// The word the key stands for; none when it is no alias.
std::optional<std::string_view> aliasOf(std::string_view key) {
  auto it = std::lower_bound(std::begin(kCommandAliases), std::end(kCommandAliases), key,
                             [](const alias& a, std::string_view k) { return a.from < k; });
  if (it == std::end(kCommandAliases) || it->from != key) return std::nullopt;
  return it->to;
}

std::string lookupWord(const std::string& word) {
  auto to = aliasOf(word);
  return to ? std::string(*to) : word;
}

}  // namespace

std::vector<std::string> TranslateCommandAliases(const std::vector<std::string>& args) {
  if (args.empty()) return args;
  std::vector<std::string> out;
  if (args.size() >= 2) {
    if (auto to = aliasOf(args[0] + "." + args[1])) {
      std::string_view value = *to;
      std::size_t start = 0;
      while (true) {
        auto dot = value.find('.', start);
        out.emplace_back(value.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
      }
      out.insert(out.end(), args.begin() + 2, args.end());
      return out;
    }
  }
  out.push_back(lookupWord(args[0]));
  if (args.size() >= 2) {
    out.push_back(lookupWord(args[1]));
    out.insert(out.end(), args.begin() + 2, args.end());
  }
  return out;
}

}  // namespace kov::cli
