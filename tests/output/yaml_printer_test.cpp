/*
 * Tests the YAML printer through the same fixture, comparing exact text. Keys are the lowercased
 * field names. Nested mappings are indented four spaces, and list items start with "- ", their
 * keys aligned two columns further in. Absent values print as `null` and empty lists as `[]`.
 * Multi-line text becomes a block scalar, durations are Go-style text, notices are a
 * `message`/`status` mapping, and texts that would read back as another type are quoted.
 */
#include <gtest/gtest.h>

#include "machine_fixtures.hpp"
#include "output/yaml_printer.hpp"

namespace kov::output {
namespace {

using namespace testfix;

using YAMLFixture = PrinterFixture<YAMLPrinter>;

// Unlike the XML printer, every field appears: empty lists as `[]` and absent values as `null`. A
// body without a trailing newline uses the `|-` block style, which drops the final line break on
// reading.
TEST_F(YAMLFixture, PullRequest) {
  p->PrintPR(SamplePR());
  EXPECT_EQ(take(),
            "id: 101\n"
            "number: 7\n"
            "title: Fix <parser> & \"quotes\"\n"
            "body: |-\n"
            "    line one\n"
            "    line two\n"
            "state: closed\n"
            "sourcebranch: feature/x\n"
            "targetbranch: main\n"
            "author:\n"
            "    id: 1\n"
            "    login: octocat\n"
            "    name: The Octocat\n"
            "    email: \"\"\n"
            "    avatarurl: https://avatars.example/u/1\n"
            "    url: https://github.com/octocat\n"
            "    isadmin: false\n"
            "assignees: []\n"
            "reviewers: []\n"
            "labels:\n"
            "    - id: 5\n"
            "      name: bug\n"
            "      color: d73a4a\n"
            "      description: \"\"\n"
            "milestone: null\n"
            "isdraft: true\n"
            "mergeablestate: clean\n"
            "additions: 10\n"
            "deletions: 2\n"
            "changedfiles: 3\n"
            "commitcount: 1\n"
            "url: https://github.com/o/r/pull/7\n"
            "createdat: 2024-03-09T14:05:07Z\n"
            "updatedat: 2024-03-09T14:05:07.5+01:00\n"
            "mergedat: null\n"
            "closedat: 2024-03-10T08:00:00-05:30\n"
            "platform: github\n");
}

// Inside a list item, keys sit two spaces in after "- ", and nested mappings and block lines sit
// four spaces in. A body ending in exactly one newline uses plain `|`, which keeps that single
// break.
TEST_F(YAMLFixture, ListItemsAndNestedRecords) {
  auto pr = SamplePR();
  pr.Body = "ends with a break\n";
  pr.Milestone = SampleMilestone();
  pr.Assignees = {Octocat()};
  pr.Labels = {};
  pr.ClosedAt.reset();
  p->PrintPRList({pr});
  EXPECT_EQ(take(),
            "- id: 101\n"
            "  number: 7\n"
            "  title: Fix <parser> & \"quotes\"\n"
            "  body: |\n"
            "    ends with a break\n"
            "  state: closed\n"
            "  sourcebranch: feature/x\n"
            "  targetbranch: main\n"
            "  author:\n"
            "    id: 1\n"
            "    login: octocat\n"
            "    name: The Octocat\n"
            "    email: \"\"\n"
            "    avatarurl: https://avatars.example/u/1\n"
            "    url: https://github.com/octocat\n"
            "    isadmin: false\n"
            "  assignees:\n"
            "    - id: 1\n"
            "      login: octocat\n"
            "      name: The Octocat\n"
            "      email: \"\"\n"
            "      avatarurl: https://avatars.example/u/1\n"
            "      url: https://github.com/octocat\n"
            "      isadmin: false\n"
            "  reviewers: []\n"
            "  labels: []\n"
            "  milestone:\n"
            "    id: 3\n"
            "    number: 2\n"
            "    title: v1.0\n"
            "    description: \"\"\n"
            "    state: open\n"
            "    openissues: 4\n"
            "    closedissues: 6\n"
            "    duedate: 2024-06-01T00:00:00Z\n"
            "    url: https://github.com/o/r/milestone/2\n"
            "  isdraft: true\n"
            "  mergeablestate: clean\n"
            "  additions: 10\n"
            "  deletions: 2\n"
            "  changedfiles: 3\n"
            "  commitcount: 1\n"
            "  url: https://github.com/o/r/pull/7\n"
            "  createdat: 2024-03-09T14:05:07Z\n"
            "  updatedat: 2024-03-09T14:05:07.5+01:00\n"
            "  mergedat: null\n"
            "  closedat: null\n"
            "  platform: github\n");
}

// The same pipeline the XML test prints in nanoseconds appears here as Go duration text: 90 s
// becomes `1m30s` and 1.5 s becomes `1.5s`.
TEST_F(YAMLFixture, PipelineDurationsAreGoText) {
  p->PrintPipeline(SamplePipeline());
  EXPECT_EQ(take(),
            "id: 900\n"
            "name: CI\n"
            "status: success\n"
            "ref: main\n"
            "sha: abc123\n"
            "url: https://ci.example/900\n"
            "event: push\n"
            "duration: 1m30s\n"
            "jobs:\n"
            "    - id: 901\n"
            "      name: build\n"
            "      status: success\n"
            "      stage: test\n"
            "      url: \"\"\n"
            "      duration: 1.5s\n"
            "      startedat: 2024-03-09T14:05:07.123456789Z\n"
            "      finishedat: null\n"
            "      runnername: runner-1\n"
            "createdat: 2024-03-09T14:00:00Z\n"
            "startedat: 2024-03-09T14:00:01Z\n"
            "finishedat: null\n"
            "platform: gitlab\n");
}

TEST_F(YAMLFixture, RepositoryParentIsANestedMapping) {
  p->PrintRepo(SampleFork());
  std::string out = take();
  EXPECT_NE(out.find("topics:\n"
                     "    - cli\n"
                     "    - git\n"
                     "license: \"\"\n"
                     "parent:\n"
                     "    id: 1\n"
                     "    owner: up\n"),
            std::string::npos)
      << out;
  // The parent is a full nested mapping. Its own `parent` is `null`, its `topics` is `[]`, and its
  // zero times print as year 1.
  EXPECT_NE(out.find("    topics: []\n"
                     "    license: \"\"\n"
                     "    parent: null\n"
                     "    createdat: 0001-01-01T00:00:00Z\n"
                     "    updatedat: 0001-01-01T00:00:00Z\n"
                     "    platform: github\n"
                     "createdat: 2020-01-02T03:04:05Z\n"),
            std::string::npos)
      << out;
}

// Both an `Empty()` list and a default `{}` print as a bare `[]` document.
TEST_F(YAMLFixture, EmptyAndAbsentListsAreBothEmptySequences) {
  p->PrintPRList(core::List<models::PullRequest>::Empty());
  EXPECT_EQ(take(), "[]\n");
  p->PrintPRList({});
  EXPECT_EQ(take(), "[]\n");
  p->PrintComments({});
  EXPECT_EQ(take(), "[]\n");
}

TEST_F(YAMLFixture, Notices) {
  p->PrintSuccess("done");
  EXPECT_EQ(take(), "message: done\nstatus: success\n");
  p->PrintError(core::NewError("boom"));
  EXPECT_EQ(take(), "message: boom\nstatus: error\n");
  p->PrintWarning("yes");
  // "yes" is double-quoted because YAML 1.1 readers take it as a boolean.
  EXPECT_EQ(take(), "message: \"yes\"\nstatus: warning\n");
}

// Texts are plain where YAML reads them back as the same text, quoted
// where they would read as another type or are not allowed plain.
TEST_F(YAMLFixture, TextQuoting) {
  struct Case {
    std::string in, want;
  };
  // Double quotes are used where the plain form would resolve to a bool, number, null or date, or
  // contains a tab (escaped as `\t`). Single quotes are used where plain style is not allowed: a
  // leading indicator, ": ", or edge spaces. Multi-line text goes into a block unless a line ends
  // in a space, in which case it is double-quoted with `\n`. Invalid UTF-8 becomes `!!binary`
  // base64 of the input bytes.
  const Case cases[] = {
      {"a<b&c", "a<b&c"},
      {"yes", "\"yes\""},
      {"OFF", "\"OFF\""},
      {"123", "\"123\""},
      {"1:30", "\"1:30\""},
      {"null", "\"null\""},
      {"", "\"\""},
      {"2024-03-09", "\"2024-03-09\""},
      {"- item", "'- item'"},
      {"key: value", "'key: value'"},
      {"@user", "'@user'"},
      {" padded ", "' padded '"},
      {"tab\there", "\"tab\\there\""},
      {"日本語", "日本語"},
      {"two\nlines", "|-\n    two\n    lines"},
      {"blank \nbefore break", "\"blank \\nbefore break\""},
      {"bad\xff", "!!binary YmFk/w=="},
  };
  for (const auto& c : cases) {
    p->PrintSuccess(c.in);
    EXPECT_EQ(take(), "message: " + c.want + "\nstatus: success\n") << c.in;
  }
}

TEST_F(YAMLFixture, MultiLineTextInsideAListItem) {
  models::Comment c;
  c.ID = 1;
  // The body ends in more than one newline, so it uses `|+`, which keeps every trailing break.
  // Blank lines inside the block are written empty, with no indentation.
  c.Body = "first\n\nthird\n\n";
  // The login "true" must be quoted so it reads back as text and not as a boolean.
  c.Author.Login = "true";
  p->PrintComments({c});
  EXPECT_EQ(take(),
            "- id: 1\n"
            "  body: |+\n"
            "    first\n"
            "\n"
            "    third\n"
            "\n"
            "  author:\n"
            "    id: 0\n"
            "    login: \"true\"\n"
            "    name: \"\"\n"
            "    email: \"\"\n"
            "    avatarurl: \"\"\n"
            "    url: \"\"\n"
            "    isadmin: false\n"
            "  createdat: 0001-01-01T00:00:00Z\n"
            "  updatedat: 0001-01-01T00:00:00Z\n"
            "  url: \"\"\n"
            "  issystem: false\n");
}

}  // namespace
}  // namespace kov::output
