#include <gtest/gtest.h>

#include <memory>

#include "models/records.hpp"
#include "output/format_result.hpp"
#include "support/temp_env.hpp"

namespace kov::output {
namespace {

using namespace models;
using core::List;

TEST(FormatResult, PrinterRecordsAndListsWithoutColour) {
  testing::TempEnv env;
  env.set("NO_COLOR", std::nullopt);
  env.set("TERM", "xterm-256color");
  EXPECT_EQ(FormatResult(List<PullRequest>::Empty()), "No pull requests found\n");
  EXPECT_EQ(FormatResult(std::vector<Issue>{}), "No issues found\n");

  PullRequest pr;
  pr.Number = 3;
  pr.Title = "T";
  pr.State = PRStateOpen;
  const std::string detail =
      "Pull Request #3\n  Title:   T\n  State:   ● Open\n  Author:  \n  Branch:   → \n  URL:     \n"
      "  Created: 0001-01-01 00:00:00\n";
  EXPECT_EQ(FormatResult(pr), detail);
  EXPECT_EQ(FormatResult(std::make_shared<PullRequest>(pr)), detail);
  EXPECT_EQ(FormatResult(std::shared_ptr<PullRequest>()), "<nil>");

  Label l{1, "bug", "ff0000", ""};
  std::string table = FormatResult(List<Label>{l});
  EXPECT_EQ(table, "NAME\tCOLOR \tDESCRIPTION \nbug \tff0000\t           \t\n");
  EXPECT_EQ(table.find('\x1b'), std::string::npos);

  Comment c;
  c.Body = "hi";
  EXPECT_NE(FormatResult(List<Comment>{c}).find("Total: 1 comment(s)"), std::string::npos);
}

TEST(FormatResult, Boards) {
  Board numbered;
  numbered.ID = "PVT_1";
  numbered.Number = 7;
  numbered.Name = "Roadmap";
  numbered.URL = "https://example.test/p/7";
  BoardList todo;
  todo.ID = "L1";
  todo.Name = "Todo";
  BoardList done;
  done.ID = "L2";
  done.Name = "Done";
  numbered.Lists = {todo, done};
  Board unnumbered;
  unnumbered.ID = "board-1";
  unnumbered.Name = "Lanes";
  EXPECT_EQ(FormatResult(List<Board>{numbered, unnumbered}), "#7 Roadmap\nboard-1 Lanes\n");
  EXPECT_EQ(FormatResult(numbered), "Board #7\n  Name: Roadmap\n  URL: https://example.test/p/7\n  - L1 Todo\n  - L2 Done\n");
  EXPECT_EQ(FormatResult(unnumbered), "Board board-1\n  Name: Lanes\n");

  BoardItem a;
  a.ID = "I1";
  a.Title = "Fix it";
  a.Number = 0;
  BoardItem b;
  b.ID = "I2";
  b.Title = "Ship";
  b.Number = 12;
  b.Status = "In Progress";
  EXPECT_EQ(FormatResult(List<BoardItem>{a, b}), "I1 #0 Fix it []\nI2 #12 Ship [In Progress]\n");
  EXPECT_EQ(FormatResult(a), "Selected item: I1\n  Title: Fix it\n");
  EXPECT_EQ(FormatResult(b), "Selected item: I2\n  Title: Ship\n  Issue: #12\n  Lane: In Progress\n");
}

TEST(FormatResult, TextsNilAndGenericValues) {
  EXPECT_EQ(FormatResult(std::any()), "<nil>");
  EXPECT_EQ(FormatResult(nullptr), "<nil>");
  EXPECT_EQ(FormatResult(std::string("Label bug deleted")), "Label bug deleted");
  EXPECT_EQ(FormatResult("plain"), "plain");

  Label l{1, "bug", "ff0000", "Broken"};
  EXPECT_EQ(FormatResult(l), "{ID:1 Name:bug Color:ff0000 Description:Broken}");
  SSHKey k;
  k.ID = 4;
  k.Title = "t";
  EXPECT_EQ(FormatResult(&k), "{ID:4 Title:t Key: Fingerprint: CreatedAt:0001-01-01 00:00:00 +0000 UTC LastUsedAt:<nil> "
                              "IsReadOnly:false}");
  AuthEntry e;
  e.Host = "github.com";
  e.User = "me";
  e.Platform = PlatformGitHub;
  e.Scopes = {"repo", "gist"};
  EXPECT_EQ(FormatResult(e), "{Host:github.com User:me Platform:github Active:false Scopes:[repo gist]}");
  EXPECT_EQ(FormatResult(List<User>{User{}}), "[{ID:0 Login: Name: Email: AvatarURL: URL: IsAdmin:false}]");
  EXPECT_EQ(FormatResult(42), "42");
  EXPECT_EQ(FormatResult(true), "true");

  struct Unknown {};
  EXPECT_NE(FormatResult(Unknown{}).find("Unknown"), std::string::npos);
}

}  // namespace
}  // namespace kov::output
