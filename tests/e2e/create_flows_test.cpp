// The prompted creation of pull requests, issues and releases, with the
// answers piped in line by line: the questions and the summary on standard
// output, what is sent once the final question is answered, and nothing
// sent when it is declined.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

constexpr const char* kRefused = "X Sorry, your reply was invalid: Value is required\n";

class CreateFlows : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_flow", "octocat");
    gh.addUser({.login = "alice"});
    alwaysSet("GITHUB_TOKEN=ghp_flow");
  }
  FakeGitHub gh;
};

TEST_F(CreateFlows, PullRequestAskedForFieldByField) {
  const std::string answers =
      "\n"                      // title: refused
      "Add the feature\n"       // title
      "Line one\nLine two\n\n"  // description
      "\n"                      // target: main
      "\n"                      // source: refused
      "feature\n"               // source
      "y\n"                     // draft
      " bug, , ui \n\n"         // labels
      "\n"                      // reviewers: none
      "\n";                     // create: yes
  auto r = kov({"pr", "create"}, answers);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string("Creating a new pull request\n\n") +
                       "? PR title: \n" + kRefused + "? PR title: \n" +
                       "? PR description (optional): [Enter an empty line to finish]\n"
                       "? Target branch (base): (main) \n"
                       "? Source branch (head): \n" + kRefused + "? Source branch (head): \n" +
                       "? Create as draft? (y/N) \n"
                       "? Labels (comma-separated, optional): [Enter an empty line to finish]\n"
                       "? Reviewers (comma-separated, optional): [Enter an empty line to finish]\n"
                       "\nPR Details:\n"
                       "  Title: Add the feature\n"
                       "  Branch: feature → main\n"
                       "  Draft: yes\n"
                       "  Labels: bug, ui\n"
                       "? Create this pull request? (Y/n) \n"
                       "\n✓ Pull request created: https://github.com/o/r/pull/1\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");

  auto pr = gh.pull("o", "r", 1);
  EXPECT_EQ(pr["title"], "Add the feature");
  EXPECT_EQ(pr["body"], "Line one\nLine two");
  EXPECT_EQ(pr["base"]["ref"], "main");
  EXPECT_EQ(pr["head"]["ref"], "feature");
  EXPECT_EQ(pr["draft"], true);
  // The empty part of the labels answer is no label.
  auto labelled = gh.server().requestsTo("PATCH", "/api/v3/repos/o/r/issues/1");
  ASSERT_EQ(labelled.size(), 1u);
  EXPECT_EQ(labelled[0].json()["labels"], json({"bug", "ui"}));
  EXPECT_TRUE(gh.server().requestsTo("POST", "/api/v3/repos/o/r/pulls/1/requested_reviewers").empty());
}

TEST_F(CreateFlows, DecliningOrLeavingTheQuestionsSendsNothing) {
  auto no = kov({"pr", "create"}, "Title\n\n\nfeature\n\n\n\nn\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_TRUE(has(no.out, "\nPR Details:\n  Title: Title\n  Branch: feature → main\n? Create this pull request? (Y/n) \n"))
      << no.out;
  EXPECT_EQ(no.out.substr(no.out.size() - 11), "Cancelled.\n");

  auto issueNo = kov({"issue", "create"}, "Title\n\n\nno\n");
  EXPECT_EQ(issueNo.exitCode, 0) << issueNo.err;
  EXPECT_EQ(issueNo.out.substr(issueNo.out.size() - 11), "Cancelled.\n");

  auto eof = kov({"pr", "create"}, "Title\n");
  EXPECT_EQ(eof.exitCode, 1);
  EXPECT_EQ(errorText(eof.err), "Error: prompt cancelled: EOF\n");
  EXPECT_TRUE(gh.requests().empty());
}

TEST_F(CreateFlows, IssueAskedForWithLabelsAnswered) {
  auto r = kov({"issue", "create"}, "Crash\nSteps to\nreproduce\n\nbug,,crash\n\n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Creating a new issue\n\n"
            "? Issue title: \n"
            "? Issue description (optional): [Enter an empty line to finish]\n"
            "? Labels (comma-separated, optional): [Enter an empty line to finish]\n"
            "\nIssue Details:\n"
            "  Title: Crash\n"
            "  Labels: bug, crash\n"
            "? Create this issue? (Y/n) \n"
            "\n✓ Issue created: https://github.com/o/r/issues/1\n");
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/issues");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json(), json({{"title", "Crash"}, {"body", "Steps to\nreproduce"}, {"labels", {"bug", "crash"}}}));
}

TEST_F(CreateFlows, IssueFlagsGivenBesideTheQuestionsAreUsed) {
  // --labels answers the labels question; --assignees is used as given.
  auto r = kov({"issue", "create", "-L", "bug", "-a", "alice"}, "Crash\n\n\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Creating a new issue\n\n"
            "? Issue title: \n"
            "? Issue description (optional): [Enter an empty line to finish]\n"
            "\nIssue Details:\n"
            "  Title: Crash\n"
            "  Labels: bug\n"
            "  Assignees: alice\n"
            "? Create this issue? (Y/n) \n"
            "\n✓ Issue created: https://github.com/o/r/issues/1\n");
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/issues");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json(), json({{"title", "Crash"}, {"labels", {"bug"}}, {"assignees", {"alice"}}}));
}

TEST_F(CreateFlows, ReleaseAskedForWithFlagsGivenBeside) {
  // --draft answers its question and --target is kept; the title defaults
  // to the tag. The flow ends in the create call.
  auto r = kov({"release", "create", "v1.0", "--draft", "--target", "dev"}, "\nNotes\n\ny\n\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Creating release v1.0\n\n"
            "? Release title: (v1.0) \n"
            "? Release notes (optional): [Enter an empty line to finish]\n"
            "? Is this a prerelease? (y/N) \n"
            "\nRelease Details:\n"
            "  Tag: v1.0\n"
            "  Title: v1.0\n"
            "  Target: dev\n"
            "  Prerelease: yes\n"
            "  Draft: yes\n"
            "? Create this release? (Y/n) \n"
            "\n✓ Release created: https://github.com/o/r/releases/tag/v1.0\n");
  EXPECT_TRUE(has(r.err, "Release created\n")) << r.err;
  auto posted = gh.server().requestsTo("POST", "/api/v3/repos/o/r/releases");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].json(), json({{"tag_name", "v1.0"}, {"name", "v1.0"}, {"body", "Notes"}, {"draft", true},
                                    {"prerelease", true}, {"target_commitish", "dev"}}));
  std::size_t before = gh.requests().size();

  auto no = kov({"release", "create", "v2.0"}, "Two\n\n\n\nn\n");
  EXPECT_EQ(no.exitCode, 0) << no.err;
  EXPECT_TRUE(has(no.out, "\nRelease Details:\n  Tag: v2.0\n  Title: Two\n? Create this release? (Y/n) \nCancelled.\n"))
      << no.out;
  EXPECT_EQ(gh.requests().size(), before);
}

// A prompted creation the server accepted with an answer that is no
// record: created, with the warning, and where to find the new item; one
// request each.
TEST_F(CreateFlows, AnAcceptedCreationWithoutARecordSaysWhereToFindIt) {
  struct Case {
    Words args;
    std::string answers, path, line, hint;
  };
  const Case cases[] = {
      {{"pr", "create"}, "Add the feature\n\n\nfeature\n\n\n\n\n", "/api/v3/repos/o/r/pulls",
       "\n✓ Pull request created\n", "Run 'kov pr list' to find the new pull request\n"},
      {{"issue", "create"}, "Crash\n\n\n\n", "/api/v3/repos/o/r/issues", "\n✓ Issue created\n",
       "Run 'kov issue list' to find the new issue\n"},
      {{"release", "create", "v1.0"}, "\n\n\n\n\n", "/api/v3/repos/o/r/releases", "\n✓ Release created\n",
       "Run 'kov release list' to find the new release\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto& stub = gh.server().on("POST", c.path).times(1).reply(201, "null");
    auto r = kov(c.args, c.answers);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.ends_with(c.line)) << r.out;
    auto err = plain(withoutLogLines(r.err));
    const std::string warning = "Warning: the server accepted POST " + c.path.substr(std::string("/api/v3/").size()) +
                                ", but its answer could not be read whole: not an object\n";
    EXPECT_TRUE(has(err, warning + c.hint)) << err;
    EXPECT_EQ(stub.calls(), 1);
  }
}

}  // namespace
}  // namespace kov::testing
