#include <gtest/gtest.h>

#include <memory>

#include "core/gofmt.hpp"
#include "output/table_printer.hpp"
#include "output/text_table.hpp"

namespace kov::output {
namespace {

using core::Duration;
using core::Hour;
using core::Minute;
using core::Second;
using core::Time;
using namespace models;

const Time kNow = Time::Date(2024, 3, 10, 12, 0, 0);

class TableTest : public ::testing::Test {
 protected:
  std::string take() {
    std::string s = buf->str();
    buf->clear();
    return s;
  }
  TablePrinter& printer(bool color = false) {
    p = std::make_unique<TablePrinter>(buf, color);
    p->SetClock([] { return kNow; });
    return *p;
  }

  std::shared_ptr<core::StringWriter> buf = std::make_shared<core::StringWriter>();
  std::unique_ptr<TablePrinter> p;
};

User user(const std::string& login) {
  User u;
  u.Login = login;
  return u;
}

// Detail blocks.

TEST_F(TableTest, PullRequestAndIssueDetails) {
  PullRequest pr;
  pr.Number = 42;
  pr.Title = "Add login";
  pr.State = PRStateMerged;
  pr.Author = user("alice");
  pr.SourceBranch = "feature/login";
  pr.TargetBranch = "main";
  pr.URL = "https://example.test/pr/42";
  pr.Body = "not shown";
  pr.CreatedAt = Time::Date(2024, 3, 9, 14, 5, 7, 0, 5 * 3600);  // shown in its own offset
  printer().PrintPR(pr);
  EXPECT_EQ(take(),
            "Pull Request #42\n"
            "  Title:   Add login\n"
            "  State:   ● Merged\n"
            "  Author:  alice\n"
            "  Branch:  feature/login → main\n"
            "  URL:     https://example.test/pr/42\n"
            "  Created: 2024-03-09 14:05:07\n");

  Issue issue;
  issue.Number = 7;
  issue.Title = "Crash";
  issue.State = IssueState("locked");  // unknown states are shown as they are
  issue.Author = user("bob");
  issue.URL = "u";
  printer().PrintIssue(issue);
  EXPECT_EQ(take(),
            "Issue #7\n"
            "  Title:   Crash\n"
            "  State:   locked\n"
            "  Author:  bob\n"
            "  URL:     u\n"
            "  Created: 0001-01-01 00:00:00\n");
}

TEST_F(TableTest, RepoOrgLabelKeyGistDetails) {
  Repository r;
  r.FullName = "o/r";
  r.Description = "A repo";
  r.Language = "C++";
  r.Stars = 1200;
  r.Forks = 3;
  r.OpenIssues = 0;
  r.URL = "https://example.test/o/r";
  printer().PrintRepo(r);
  EXPECT_EQ(take(),
            "o/r\n"
            "  Description: A repo\n"
            "  Language:    C++\n"
            "  Stars:       1200\n"
            "  Forks:       3\n"
            "  Issues:      0\n"
            "  URL:         https://example.test/o/r\n");

  Organization o;
  o.Name = "acme";
  o.DisplayName = "Acme Inc";
  o.Description = "Tools";
  o.URL = "https://example.test/acme";
  printer().PrintOrg(o);
  EXPECT_EQ(take(),
            "acme\n"
            "  Display Name: Acme Inc\n"
            "  Description:  Tools\n"
            "  URL:          https://example.test/acme\n");

  Label l;
  l.Name = "bug";
  l.Color = "ff0000";
  printer().PrintLabel(l);
  EXPECT_EQ(take(), "Label: bug\n  Color:       ff0000\n  Description: \n");

  SSHKey k;
  k.ID = 9;
  k.Title = "laptop";
  k.Key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIHqLongKeyTextThatIsNotShortened user@host";
  printer().PrintSSHKey(k);
  EXPECT_EQ(take(), "SSH Key: laptop\n  ID:    9\n  Key:   " + k.Key + "\n");

  Gist g;
  g.ID = "abc123";
  g.Description = "notes";
  g.URL = "https://example.test/g";
  g.IsPublic = true;
  g.Files = {GistFile{}, GistFile{}};
  printer().PrintGist(g);
  EXPECT_EQ(take(),
            "Gist abc123\n"
            "  Description: notes\n"
            "  URL:         https://example.test/g\n"
            "  Public:      true\n"
            "  Files:       2\n");
}

TEST_F(TableTest, OptionalLinesOfDetailBlocks) {
  Pipeline pl;
  pl.ID = 5;
  pl.Status = CIStatusRunning;
  pl.Ref = "main";
  pl.SHA = "0123456789abcdef";
  pl.URL = "u";
  printer().PrintPipeline(pl);
  EXPECT_EQ(take(), "Pipeline #5\n  Status:  ◉ Running\n  Ref:     main\n  SHA:     0123456789abcdef\n  URL:     u\n");
  pl.StartedAt = Time::Date(2024, 1, 2, 3, 4, 5);
  printer().PrintPipeline(pl);
  EXPECT_EQ(take(),
            "Pipeline #5\n  Status:  ◉ Running\n  Ref:     main\n  SHA:     0123456789abcdef\n  URL:     u\n"
            "  Started: 2024-01-02 03:04:05\n");

  Release rel;
  rel.TagName = "v1.0";
  rel.Name = "One";
  rel.Author = user("carol");
  rel.IsPrerelease = true;
  rel.URL = "u";
  printer().PrintRelease(rel);
  EXPECT_EQ(take(), "Release v1.0\n  Name:   One\n  Author: carol\n  Draft:  false\n  Pre:    true\n  URL:    u\n");
  rel.Assets = {ReleaseAsset{}, ReleaseAsset{}, ReleaseAsset{}};
  printer().PrintRelease(rel);
  EXPECT_EQ(take(),
            "Release v1.0\n  Name:   One\n  Author: carol\n  Draft:  false\n  Pre:    true\n  URL:    u\n"
            "  Assets: 3\n");

  RepoMirror m;
  m.RemoteAddress = "https://mirror.test/o/r.git";
  m.Direction = "push";
  m.Interval = "8h0m0s";
  m.SyncOnCommit = true;
  printer().PrintRepoMirror(m);
  EXPECT_EQ(take(),
            "https://mirror.test/o/r.git\n"
            "  Pushed repository: https://mirror.test/o/r.git\n"
            "  Direction:         push\n"
            "  Sync on commit:    true\n"
            "  Mirror interval:   8h0m0s\n"
            "  Last update:       Never\n");
  m.RemoteName = "remote_mirror_1";
  m.LastUpdate = "2024-03-01T00:00:00Z";
  m.LastError = "auth failed";
  printer().PrintRepoMirror(m);
  EXPECT_EQ(take(),
            "remote_mirror_1\n"
            "  Pushed repository: https://mirror.test/o/r.git\n"
            "  Direction:         push\n"
            "  Sync on commit:    true\n"
            "  Mirror interval:   8h0m0s\n"
            "  Last update:       2024-03-01T00:00:00Z\n"
            "  Last error:        auth failed\n");
}

// Lists.

TEST_F(TableTest, EmptyListsWriteOnlyTheirSentence) {
  auto& t = printer();
  t.PrintPRList({});
  t.PrintIssueList(List<Issue>::Empty());
  t.PrintRepoList({});
  t.PrintRepoMirrorList({});
  t.PrintPipelineList({});
  t.PrintReleaseList({});
  t.PrintLabelList({});
  t.PrintOrgList({});
  t.PrintSSHKeyList({});
  t.PrintGistList({});
  t.PrintComments({});
  EXPECT_EQ(take(),
            "No pull requests found\n"
            "No issues found\n"
            "No repositories found\n"
            "No push mirrors configured\n"
            "No pipelines found\n"
            "No releases found\n"
            "No labels found\n"
            "No organizations found\n"
            "No SSH keys found\n"
            "No gists found\n"
            "No comments\n");
}

TEST_F(TableTest, PullRequestListWithWideCharacters) {
  PullRequest a;
  a.Number = 1;
  a.Title = "Fix bug";
  a.Author = user("alice");
  a.SourceBranch = "fix";
  a.State = PRStateOpen;
  a.UpdatedAt = kNow.Add(-5 * Minute);
  PullRequest b;
  b.Number = 12;
  b.Title = "Add 中文 support";  // 16 columns, 18 bytes
  b.Author = user("bob");
  b.SourceBranch = "feature/x";
  b.State = PRStateMerged;
  b.UpdatedAt = kNow.Add(-3 * Hour);
  PullRequest c;
  c.Number = 3;
  c.Title = "A title that is exactly forty bytes long";  // 40 bytes: kept whole
  c.Author = user("c");
  c.State = PRState("draft");
  c.UpdatedAt = kNow;
  printer().PrintPRList({a, b, c});
  EXPECT_EQ(take(),
            "# \tTITLE                                   \tAUTHOR\tBRANCH   \tSTATUS  \tUPDATED  \n"
            "1 \tFix bug                                 \talice \tfix      \t● Open  \t5m ago  \t\n"
            "12\tAdd 中文 support                        \tbob   \tfeature/x\t● Merged\t3h ago  \t\n"
            "3 \tA title that is exactly forty bytes long\tc     \t         \tdraft   \tJust now\t\n"
            "\nShowing 3 of 3 pull requests\n");
}

TEST_F(TableTest, IssueListShortensLongTitles) {
  Issue a;
  a.Number = 100;
  a.Title = "A title that is one byte over forty bytes";  // 41 bytes
  a.Author = user("dave");
  a.State = IssueStateClosed;
  a.UpdatedAt = kNow.Add(-50 * Hour);
  printer().PrintIssueList({a});
  EXPECT_EQ(take(),
            "#  \tTITLE                                   \tAUTHOR\tSTATE   \tUPDATED \n"
            "100\tA title that is one byte over forty b...\tdave  \t● Closed\t2d ago \t\n"
            "\nShowing 1 of 1 issues\n");
}

TEST_F(TableTest, RepoListKeepsNumbersLeftAligned) {
  Repository a;
  a.FullName = "o/big";
  a.Stars = 12345;
  a.Forks = 7;
  a.Language = "Go";
  a.UpdatedAt = kNow.Add(-8 * 24 * Hour);
  Repository b;
  b.FullName = "o/small-one";
  b.Stars = 5;
  b.Forks = 1000;
  b.UpdatedAt = Time::Date(2024, 3, 3, 1, 0, 0, 0, 5 * 3600);  // 2024-03-02 in UTC: its own date is shown
  printer().PrintRepoList({a, b});
  EXPECT_EQ(take(),
            "NAME       \tSTARS\tFORKS\tLANGUAGE\tUPDATED    \n"
            "o/big      \t12345\t7    \tGo      \t2024-03-02\t\n"
            "o/small-one\t5    \t1000 \t        \t2024-03-03\t\n"
            "\nShowing 2 of 2 repositories\n");
}

TEST_F(TableTest, MirrorListFillsDefaults) {
  RepoMirror a;
  a.RemoteAddress = "https://mirror.example.test/some/deeply/nested/repository.git";  // 62 bytes
  a.Interval = "8h0m0s";
  RepoMirror b;
  b.RemoteName = "m2";
  b.RemoteAddress = "https://m.test/r.git";
  b.Direction = "pull";
  b.SyncOnCommit = true;
  b.Interval = "1h0m0s";
  b.LastUpdate = "2024-03-01";
  printer().PrintRepoMirrorList({a, b});
  EXPECT_EQ(take(),
            "REMOTE\tPUSHED REPOSITORY                               \tDIRECTION\tSYNC \tINTERVAL\tLAST UPDATE \n"
            "-     \thttps://mirror.example.test/some/deeply/neste...\tpush     \tfalse\t8h0m0s  \tNever      \t\n"
            "m2    \thttps://m.test/r.git                            \tpull     \ttrue \t1h0m0s  \t2024-03-01 \t\n"
            "\nShowing 2 of 2 push mirrors\n");
}

TEST_F(TableTest, PipelineListShortensHashesAndShowsStatuses) {
  List<Pipeline> list;
  struct Case {
    std::int64_t id;
    std::string sha;
    CIStatus status;
  };
  for (const auto& c : std::vector<Case>{{1, "0123456789abcdef", CIStatusSuccess},
                                         {2, "abcde", CIStatusFailure},
                                         {3, "", CIStatusPending},
                                         {4, "1234567", CIStatusSkipped},
                                         {5, "fedcba98", CIStatusCanceled},
                                         {6, "x", CIStatus("manual")}}) {
    Pipeline p;
    p.ID = c.id;
    p.Ref = "main";
    p.SHA = c.sha;
    p.Status = c.status;
    p.CreatedAt = kNow.Add(-90 * Second);
    list.push_back(p);
  }
  printer().PrintPipelineList(list);
  EXPECT_EQ(take(),
            "ID\tREF \tSHA    \tSTATUS    \tCREATED \n"
            "1 \tmain\t0123456\t✓ Success \t1m ago \t\n"
            "2 \tmain\tabcde  \t✗ Failure \t1m ago \t\n"
            "3 \tmain\t       \t○ Pending \t1m ago \t\n"
            "4 \tmain\t1234567\t⊘ Skipped \t1m ago \t\n"
            "5 \tmain\tfedcba9\t⊘ Canceled\t1m ago \t\n"
            "6 \tmain\tx      \tmanual    \t1m ago \t\n"
            "\nShowing 6 of 6 pipelines\n");
}

TEST_F(TableTest, ReleaseListShowsPublishedOrNA) {
  Release a;
  a.TagName = "v2.0.0";
  a.Name = "Two";
  a.Assets = {ReleaseAsset{}, ReleaseAsset{}};
  a.PublishedAt = Time::Date(2024, 2, 29, 23, 59, 59, 0, -7 * 3600);
  Release b;
  b.TagName = "v2.1.0-rc1";
  b.Name = "Draft";
  printer().PrintReleaseList({a, b});
  EXPECT_EQ(take(),
            "TAG       \tNAME \tASSETS\tPUBLISHED           \n"
            "v2.0.0    \tTwo  \t2     \t2024-02-29 23:59:59\t\n"
            "v2.1.0-rc1\tDraft\t0     \tN/A                \t\n"
            "\nShowing 2 of 2 releases\n");
}

TEST_F(TableTest, LabelListCentresTitlesAndRightAlignsNumbers) {
  Label a{1, "bug", "#ff0000", "Something is broken"};
  Label b{2, "p1", "123456", ""};  // digits only: a number
  Label c{3, "ui", "ff0000", "An interface label whose description runs well past fifty bytes"};
  printer().PrintLabelList({a, b, c});
  EXPECT_EQ(take(),
            "NAME\t COLOR \t                   DESCRIPTION                     \n"
            "bug \t#ff0000\tSomething is broken                               \t\n"
            "p1  \t 123456\t                                                  \t\n"
            "ui  \tff0000 \tAn interface label whose description runs well ...\t\n");
}

TEST_F(TableTest, SSHKeyOrgAndGistLists) {
  SSHKey k1;
  k1.ID = 7;
  k1.Title = "work";
  k1.Key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA";  // 35 bytes
  SSHKey k2;
  k2.ID = 12345;
  k2.Title = "home";
  k2.Key = "ssh-rsa AAAA";
  printer().PrintSSHKeyList({k1, k2});
  EXPECT_EQ(take(),
            " ID  \tTITLE\t             KEY               \n"
            "    7\twork \tssh-ed25519 AAAAC3NzaC1lZDI...\t\n"
            "12345\thome \tssh-rsa AAAA                  \t\n");

  Organization o1;
  o1.Name = "acme";
  o1.DisplayName = "Acme";
  o1.Description = "2024";  // a number, so right-aligned
  printer().PrintOrgList({o1});
  EXPECT_EQ(take(),
            "NAME\tDISPLAY NAME\tDESCRIPTION \n"
            "acme\tAcme        \t       2024\t\n");

  Gist g;
  g.ID = "aa11";
  g.Description = "scratch";
  g.IsPublic = false;
  g.Files = {GistFile{}};
  g.UpdatedAt = kNow.Add(-(6 * 24 + 23) * Hour);
  printer().PrintGistList({g});
  EXPECT_EQ(take(),
            " ID \tDESCRIPTION\tPUBLIC\tFILES\tUPDATED \n"
            "aa11\tscratch    \tfalse \t    1\t6d ago \t\n");
}

TEST_F(TableTest, Comments) {
  Comment a;
  a.Author = user("alice");
  a.CreatedAt = Time::Date(2024, 3, 1, 9, 30, 0);
  a.Body = "First!";
  Comment b;
  b.Author = user("bob");
  b.CreatedAt = Time::Date(2024, 3, 2, 10, 0, 0, 0, 3600);
  b.Body = "line one\nline two";
  printer().PrintComments({a, b});
  const std::string rule = "────────────────────────────────────────";
  EXPECT_EQ(take(), "\n" + rule + "\nComment #1\n Author: alice\n Created: 2024-03-01 09:30:00\n\nFirst!\n" +
                        "\n" + rule + "\nComment #2\n Author: bob\n Created: 2024-03-02 10:00:00\n\nline one\nline two\n" +
                        rule + "\n\nTotal: 2 comment(s)\n");
}

TEST_F(TableTest, StatusLinesFollowThePrintersFlag) {
  auto err = core::NewError("disk full");
  auto& plain = printer(false);
  plain.PrintSuccess("done");
  plain.PrintError(err);
  plain.PrintWarning("low disk");
  EXPECT_EQ(take(), "✓ done\n✗ Error: disk full\n⚠ Warning: low disk\n");

  auto& colored = printer(true);
  colored.PrintSuccess("done");
  colored.PrintError(err);
  colored.PrintWarning("low disk");
  EXPECT_EQ(take(),
            "\x1b[32m✓ done\x1b[0m\n"
            "\x1b[31m✗ Error: disk full\x1b[0m\n"
            "\x1b[33m⚠ Warning: low disk\x1b[0m\n");
}

TEST(RelativeTime, Boundaries) {
  struct Case {
    Duration ago;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Duration(0) - Hour, "Just now"},  // a timestamp in the future
      {Duration(0), "Just now"},
      {59 * Second, "Just now"},
      {60 * Second - Duration(1), "Just now"},
      {60 * Second, "1m ago"},
      {61 * Second, "1m ago"},
      {59 * Minute + 59 * Second, "59m ago"},
      {Hour, "1h ago"},
      {23 * Hour + 59 * Minute, "23h ago"},
      {24 * Hour, "1d ago"},
      {6 * 24 * Hour + 23 * Hour, "6d ago"},
      {7 * 24 * Hour - Second, "6d ago"},
      {7 * 24 * Hour, "2024-03-03"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelativeTime(kNow.Add(Duration(0) - c.ago), kNow), c.want) << c.ago.String();
  }
  EXPECT_EQ(RelativeTime(Time(), kNow), "0001-01-01");
  // The date is the timestamp's own: 23:00 at -05:00 is the next day in UTC.
  EXPECT_EQ(RelativeTime(Time::Date(2024, 1, 31, 23, 0, 0, 0, -5 * 3600), kNow), "2024-01-31");
}

TEST(TextTable, DisplayWidth) {
  struct Case {
    std::string text;
    std::size_t width;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"abc", 3},
      {"中文", 4},
      {"ＡＢ", 4},                    // full-width forms
      {"e\xcc\x81", 1},              // e and a combining acute accent
      {"● ○ ✓ ✗ ◉ ⊘", 11},           // ambiguous-width marks count one
      {"\x1b[32mok\x1b[0m", 2},      // colour codes count nothing
      {"\x1b[1;31m中\x1b[0m!", 3},
      {"😀", 2},
      {"👍🏽", 2},                     // emoji with a skin-tone modifier: one cluster
      {"\xff", 1},                   // an invalid byte
      {"🏳️‍🌈", 2},                     // a flag joined by ZWJ, its first part narrow
      {"👨‍👩‍👧‍👦", 2},                     // a family: four people joined by ZWJ
      {"🇺🇦🇯🇵", 4},                   // two flags of regional indicators
      {"🇺", 1},                      // a regional indicator alone
      {"❤️", 2},                      // a narrow character shown as a picture (U+FE0F)
      {"❤", 1},                      // ... and the same character as text
      {"\u1100\u1161\u11a8", 2},        // a Hangul syllable of three jamo
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TextTable, ShortenCutsOnCharacterBoundaries) {
  struct Case {
    std::string text;
    std::size_t n;
    std::string want;
  };
  const std::vector<Case> cases = {
      {std::string(40, 'a'), 40, std::string(40, 'a')},
      {std::string(41, 'a'), 40, std::string(37, 'a') + "..."},
      {"", 10, ""},
      {"ééééé", 10, "ééééé"},    // 10 bytes: fits
      {"ééééé", 8, "éé..."},      // 5 bytes would split the third é
      {"ab中文字", 8, "ab中..."},  // the cut falls between two characters
      {"ab中文字", 7, "ab..."},     // 4 bytes would split 中: the cut backs up to 2
      {"abc中文字", 9, "abc中..."},
      // Clusters are kept whole or left out whole: the rainbow flag is 14
      // bytes, the family 25.
      {"ab🏳️‍🌈", 8, "ab..."},
      {"ab🏳️‍🌈cdef", 19, "ab🏳️‍🌈..."},
      {"ab🏳️‍🌈cdef", 18, "ab..."},
      {"x👨‍👩‍👧‍👦y", 20, "x..."},
      {"x👨‍👩‍👧‍👦abcdef", 30, "x👨‍👩‍👧‍👦a..."},
      {"🇺🇦🇯🇵", 15, "🇺🇦..."},  // 8 bytes a flag: the second is left out, not halved
      {"cafe\xcc\x81s and more", 8, "caf..."},  // the accent stays with its e
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shorten(c.text, c.n), c.want) << c.text;
    EXPECT_LE(Shorten(c.text, c.n).size(), c.n);
  }
}

TEST(TextTable, DecimalNumbers) {
  for (const char* yes : {"0", "7", "-12", "123456", "1,234", "12,345,678", "3.14", "-1,000.5", " 42 "}) {
    EXPECT_TRUE(IsDecimalNumber(yes)) << yes;
  }
  for (const char* no : {"", " ", "-", "ff0000", "1,23", "1234,567", "1,2345", "1.", ".5", "1e5", "+1", "v1"}) {
    EXPECT_FALSE(IsDecimalNumber(no)) << no;
  }
}

TEST(TextTable, MultiLineCellsAndColourCodes) {
  TextTable t({"a", "b"}, TextTable::Style::Left);
  t.Append({"one\ntwo lines", "x"});
  t.Append({"\x1b[31mred\x1b[0m", "中"});
  EXPECT_EQ(t.Render(),
            "A        \tB  \n"
            "one      \tx \t\n"
            "two lines\t  \t\n"
            "\x1b[31mred\x1b[0m      \t中\t\n");
}

}  // namespace
}  // namespace kov::output
