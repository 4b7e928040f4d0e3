/*
 * Checks TranslateCommandAliases against a table of argument lists. The first and second words are
 * each mapped on their own, and a single dotted word is mapped as a whole. Later words, and any
 * list starting with a flag, are left alone.
 */
#include <gtest/gtest.h>

#include "cli/cli.hpp"

namespace kov::cli {
namespace {

using Words = std::vector<std::string>;

TEST(TranslateCommandAliases, RewritesTheFirstTwoWordsOnly) {
  struct Case {
    Words in, out;
  };
  // An empty list must come back empty; the third word, as in repo view issues, is never
  // rewritten.
  const Case cases[] = {
      {{}, {}},
      {{"pr", "ls", "--state", "closed"}, {"pr", "list", "--state", "closed"}},
      {{"pr", "show", "12"}, {"pr", "view", "12"}},
      {{"issue", "ls"}, {"issue", "list"}},
      {{"issue", "show", "3"}, {"issue", "view", "3"}},
      {{"release", "ls"}, {"release", "list"}},
      {{"release", "show", "v1"}, {"release", "view", "v1"}},
      {{"ci", "ls"}, {"ci", "list"}},
      {{"ci", "show", "9"}, {"ci", "view", "9"}},
      {{"repo", "ls"}, {"repo", "list"}},
      {{"repo", "show", "a/b"}, {"repo", "view", "a/b"}},
      {{"auth", "add"}, {"auth", "login"}},
      {{"auth", "rm", "--all"}, {"auth", "logout", "--all"}},
      // No dotted key: each word alone.
      {{"pull-request", "ls"}, {"pr", "ls"}},
      {{"issues", "list"}, {"issue", "list"}},
      {{"pr", "issues"}, {"pr", "issue"}},
      {{"browse", "issues"}, {"browse", "issue"}},
      {{"repo", "view", "issues"}, {"repo", "view", "issues"}},
      {{"-v", "pr", "ls"}, {"-v", "pr", "ls"}},
      {{"issues"}, {"issue"}},
      // A single word that is a dotted key becomes the dotted value.
      {{"pr.ls"}, {"pr.list"}},
      {{"auth.rm", "x"}, {"auth.logout", "x"}},
  };
  for (const auto& c : cases) {
    // The first word is streamed to label a failing case, and the empty input gets an empty label.
    EXPECT_EQ(TranslateCommandAliases(c.in), c.out) << (c.in.empty() ? "" : c.in[0]);
  }
}

}  // namespace
}  // namespace kov::cli
