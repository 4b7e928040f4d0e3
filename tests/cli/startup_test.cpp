// Start-up builds only the group of commands a command line names; what
// looks at the whole tree (help, completion, suggestions) still sees every
// group.
#include <gtest/gtest.h>

#include <set>

#include "cli/cli.hpp"
#include "cli/commands.hpp"
#include "cli/factory.hpp"

namespace kov::cli {
namespace {

// Runs a command line on a fresh root, as Execute does, with its output
// captured; gives the groups built.
std::set<std::string> groupsBuiltFor(const std::vector<std::string>& words) {
  std::set<std::string> built;
  Factory f;
  f.groupBuilt = [&built](std::string_view name) { built.emplace(name); };
  auto root = NewRootCommand(f);
  root->SetOut(std::make_shared<core::StringWriter>());
  root->SetErr(std::make_shared<core::StringWriter>());
  root->SetArgs(TranslateCommandAliases(words));
  (void)root->Execute();
  return built;
}

TEST(StartUp, BuildsOnlyTheGroupTheCommandLineNames) {
  std::set<std::string> all;
  for (const auto& g : RootGroups()) all.emplace(g.name);
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> built;
  };
  const Case cases[] = {
      {{"version"}, {"version"}},
      {{"--no-color", "-R", "upstream", "-o", "json", "version"}, {"version"}},
      {{"auth", "git-credential", "--help"}, {"auth"}},
      {{"pull-request", "ls", "--help"}, {"pr"}},
      {{"issues", "show", "--help"}, {"issue"}},
      {{"st", "--help"}, {"status"}},
      {{"help", "release"}, {"release"}},
      {{"completion", "bash"}, {"completion"}},
      {{"__complete", "pr", "l"}, {"pr"}},
      {{"--help"}, all},
      {{"help"}, all},
      {{"verison"}, all},
      {{"__complete", ""}, all},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& w : c.words) line += w + " ";
    EXPECT_EQ(groupsBuiltFor(c.words), c.built) << line;
  }
}

TEST(StartUp, EachGroupIsRegisteredByItsOwnNameAndAlias) {
  std::set<std::string> words;
  Factory f;
  for (const auto& g : RootGroups()) {
    auto cmd = g.build(f);
    EXPECT_EQ(cmd->Name(), g.name);
    std::vector<std::string> aliases;
    if (!g.alias.empty()) aliases.emplace_back(g.alias);
    EXPECT_EQ(cmd->Aliases, aliases) << g.name;
    // A word names one group only.
    EXPECT_TRUE(words.emplace(g.name).second) << g.name;
    if (!g.alias.empty()) EXPECT_TRUE(words.emplace(g.alias).second) << g.alias;
  }
}

}  // namespace
}  // namespace kov::cli
