// The alias rewrite of the first words of a command line.
#include <map>
#include <string_view>

#include "cli/cli.hpp"

namespace kov::cli {

namespace {

// Two single words and twelve dotted pairs.
const std::map<std::string_view, std::string_view>& commandAliases() {
  static const std::map<std::string_view, std::string_view> table = {
      {"pull-request", "pr"},     {"issues", "issue"},        {"pr.ls", "pr.list"},
      {"pr.show", "pr.view"},     {"issue.ls", "issue.list"}, {"issue.show", "issue.view"},
      {"release.ls", "release.list"}, {"release.show", "release.view"}, {"ci.ls", "ci.list"},
      {"ci.show", "ci.view"},     {"repo.ls", "repo.list"},   {"repo.show", "repo.view"},
      {"auth.add", "auth.login"}, {"auth.rm", "auth.logout"},
  };
  return table;
}

std::string lookupWord(const std::string& word) {
  auto it = commandAliases().find(word);
  return it == commandAliases().end() ? word : std::string(it->second);
}

}  // namespace

std::vector<std::string> TranslateCommandAliases(const std::vector<std::string>& args) {
  if (args.empty()) return args;
  std::vector<std::string> out;
  if (args.size() >= 2) {
    auto it = commandAliases().find(args[0] + "." + args[1]);
    if (it != commandAliases().end()) {
      std::string_view value = it->second;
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
