/*
 * Tests the CSV printer: header columns, cell formatting, quoting, notices and behaviour when
 * writes fail. CSVFixture prints through a printer p and reads the text back with take(). Columns
 * come from the first record of a list: nested records expand into "Parent.*" or "Milestone.*"
 * columns only when that record has them, and optional timestamp columns are always present. Lists
 * are written as counts, timestamps as RFC 3339, and failed writes end in an error line.
 */
#include <gtest/gtest.h>

#include <functional>

#include "machine_fixtures.hpp"
#include "output/csv_printer.hpp"

namespace kov::output {
namespace {

using namespace testfix;

struct CSVFixture : PrinterFixture<CSVPrinter> {
  // Reads the printed text back through take() and keeps only the header line.
  std::string header() {
    std::string s = take();
    return s.substr(0, s.find('\n'));
  }
};

// The seven flattened columns of the nested Author record, shared by several record types.
const std::string kAuthorCols =
    "Author.ID,Author.Login,Author.Name,Author.Email,Author.AvatarURL,Author.URL,Author.IsAdmin";

// With every optional value of the first record absent, the columns are
// the records' fields in order, nested records flattened, timestamps left out.
TEST_F(CSVFixture, HeaderColumnsOfEachRecord) {
  struct Case {
    const char* name;
    std::function<void()> op;
    std::string want;
  };
  // Default records have no milestone or parent, so each of those gets one column instead of an
  // expanded group, while optional timestamps such as MergedAt still get a column.
  const Case cases[] = {
      {"pr", [&] { p->PrintPR(models::PullRequest{}); },
       "ID,Number,Title,Body,State,SourceBranch,TargetBranch," + kAuthorCols +
           ",Assignees,Reviewers,Labels,Milestone,IsDraft,MergeableState,Additions,Deletions,ChangedFiles,"
           "CommitCount,URL,MergedAt,ClosedAt,Platform"},
      {"issue", [&] { p->PrintIssue(models::Issue{}); },
       "ID,Number,Title,Body,State," + kAuthorCols +
           ",Assignees,Labels,Milestone,CommentCount,IsPR,URL,ClosedAt,Platform"},
      {"repo", [&] { p->PrintRepo(models::Repository{}); },
       "ID,Owner,Name,FullName,Description,URL,CloneURL,SSHURL,DefaultBranch,Language,Stars,Forks,OpenIssues,"
       "IsPrivate,IsFork,IsArchived,IsMirror,Topics,License,Parent,Platform"},
      {"mirror", [&] { p->PrintRepoMirror(models::RepoMirror{}); },
       "RemoteName,RemoteAddress,RepoName,Direction,Interval,SyncOnCommit,LastError,LastUpdate,Created,Platform"},
      {"pipeline", [&] { p->PrintPipeline(models::Pipeline{}); },
       "ID,Name,Status,Ref,SHA,URL,Event,Duration,Jobs,StartedAt,FinishedAt,Platform"},
      {"release", [&] { p->PrintRelease(models::Release{}); },
       "ID,TagName,Name,Body,IsDraft,IsPrerelease,Assets," + kAuthorCols + ",URL,PublishedAt,Platform"},
      {"label", [&] { p->PrintLabel(models::Label{}); }, "ID,Name,Color,Description"},
      {"org", [&] { p->PrintOrg(models::Organization{}); },
       "ID,Name,DisplayName,Description,URL,AvatarURL,MemberCount,RepoCount"},
      {"ssh key", [&] { p->PrintSSHKey(models::SSHKey{}); }, "ID,Title,Key,Fingerprint,LastUsedAt,IsReadOnly"},
      {"gist", [&] { p->PrintGist(models::Gist{}); },
       "ID,Description,IsPublic,Files," + kAuthorCols + ",URL,Platform"},
      {"comments", [&] { p->PrintComments({models::Comment{}}); }, "ID,Body," + kAuthorCols + ",URL,IsSystem"},
  };
  for (const auto& c : cases) {
    c.op();
    EXPECT_EQ(header(), c.want) << c.name;
  }
}

TEST_F(CSVFixture, PullRequestRow) {
  // The title's quotes are doubled and the field is quoted; the two-line body is quoted. Labels
  // shows the count 1, absent values are empty cells, and ClosedAt keeps its -05:30 offset.
  p->PrintPR(SamplePR());
  EXPECT_EQ(take(),
            "ID,Number,Title,Body,State,SourceBranch,TargetBranch," + kAuthorCols +
                ",Assignees,Reviewers,Labels,Milestone,IsDraft,MergeableState,Additions,Deletions,ChangedFiles,"
                "CommitCount,URL,MergedAt,ClosedAt,Platform\n"
                "101,7,\"Fix <parser> & \"\"quotes\"\"\",\"line one\nline two\",closed,feature/x,main,"
                "1,octocat,The Octocat,,https://avatars.example/u/1,https://github.com/octocat,false,"
                ",,1,,true,clean,10,2,3,1,https://github.com/o/r/pull/7,,2024-03-10T08:00:00-05:30,github\n");
}

// Columns come from the first record only.
TEST_F(CSVFixture, MilestoneColumnsFollowTheFirstRecord) {
  // plain has no milestone; withMilestone has a milestone without a due date and two labels, so
  // its Labels cell is 2.
  auto plain = SamplePR();
  plain.Title = "plain";
  plain.Body = "";
  plain.ClosedAt.reset();
  auto withMilestone = plain;
  withMilestone.Title = "with";
  withMilestone.Milestone = SampleMilestone();
  withMilestone.Milestone->DueDate.reset();
  withMilestone.Labels = {models::Label{}, models::Label{}};

  // plain is first, so Milestone stays one column and the second row's milestone is written as an
  // empty cell.
  p->PrintPRList({plain, withMilestone});
  std::string out = take();
  EXPECT_NE(out.find(",Labels,Milestone,IsDraft,"), std::string::npos) << out;
  EXPECT_NE(out.find("\n101,7,plain,,closed,"), std::string::npos) << out;
  EXPECT_NE(out.find("\n101,7,with,,closed,feature/x,main,1,octocat,The Octocat,,https://avatars.example/u/1,"
                     "https://github.com/octocat,false,,,2,,true,"),
            std::string::npos)
      << out;

  // withMilestone is first, so its milestone expands into nine columns, and DueDate has a column
  // although that date is absent.
  p->PrintPRList({withMilestone, plain});
  out = take();
  EXPECT_NE(out.find(",Labels,Milestone.ID,Milestone.Number,Milestone.Title,Milestone.Description,"
                     "Milestone.State,Milestone.OpenIssues,Milestone.ClosedIssues,Milestone.DueDate,Milestone.URL,"
                     "IsDraft,"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(",,,2,3,2,v1.0,,open,4,6,,https://github.com/o/r/milestone/2,true,"), std::string::npos) << out;
  // The record without a milestone fills all nine milestone columns with empty cells.
  EXPECT_NE(out.find(",,,1,,,,,,,,,,true,"), std::string::npos) << out;

  // A due date on the first milestone has its column either way, and the
  // cell holds it in RFC 3339.
  withMilestone.Milestone->DueDate = core::Time::Date(2024, 6, 1);
  p->PrintPRList({withMilestone});
  out = take();
  EXPECT_NE(out.find("Milestone.ClosedIssues,Milestone.DueDate,Milestone.URL,"), std::string::npos) << out;
  EXPECT_NE(out.find(",4,6,2024-06-01T00:00:00Z,https://github.com/o/r/milestone/2,"), std::string::npos) << out;
}

// An optional timestamp has a column when the first record lacks it; a
// later record that has one shows it in RFC 3339.
TEST_F(CSVFixture, PresentOptionalTimestampIsWritten) {
  auto open = SamplePR();
  open.ClosedAt.reset();
  auto merged = open;
  // 250000000 ns with a +2h offset is written "09:30:00.25+02:00": trailing zeros of the fraction
  // are dropped and the offset is kept.
  merged.MergedAt = core::Time::Date(2024, 3, 11, 9, 30, 0, 250000000, 2 * 3600);
  merged.ClosedAt = core::Time::Date(2024, 3, 11, 7, 30, 0);
  p->PrintPRList({open, merged});
  std::string out = take();
  EXPECT_TRUE(out.find(",URL,MergedAt,ClosedAt,Platform\n") != std::string::npos) << out;
  EXPECT_TRUE(out.ends_with(",https://github.com/o/r/pull/7,,,github\n"
                            "101,7,\"Fix <parser> & \"\"quotes\"\"\",\"line one\nline two\",closed,feature/x,main,"
                            "1,octocat,The Octocat,,https://avatars.example/u/1,https://github.com/octocat,false,"
                            ",,1,,true,clean,10,2,3,1,https://github.com/o/r/pull/7,"
                            "2024-03-11T09:30:00.25+02:00,2024-03-11T07:30:00Z,github\n"))
      << out;
}

// The columns of a list do not depend on which record comes first: a
// merged pull request before or after an open one gives the same header.
TEST_F(CSVFixture, OptionalTimestampColumnsDoNotDependOnTheFirstRecord) {
  auto open = SamplePR();
  open.State = models::PRStateOpen;
  open.ClosedAt.reset();
  auto merged = SamplePR();
  merged.Number = 8;
  merged.MergedAt = core::Time::Date(2024, 3, 11, 9, 30, 0);
  const std::string header = "CommitCount,URL,MergedAt,ClosedAt,Platform\n";
  struct Case {
    std::string name;
    std::vector<models::PullRequest> list;
  };
  // Both orders must give the same header and rows, so a first record without MergedAt still
  // leaves that column in.
  const Case cases[] = {{"merged first", {merged, open}}, {"open first", {open, merged}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    p->PrintPRList(c.list);
    std::string out = take();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1).ends_with(header), true) << out;
    EXPECT_NE(out.find("/pull/7,2024-03-11T09:30:00Z,2024-03-10T08:00:00-05:30,github\n"), std::string::npos) << out;
    EXPECT_NE(out.find("/pull/7,,,github\n"), std::string::npos) << out;
  }
}

TEST_F(CSVFixture, NestedParentAndCounts) {
  // The parent expands into every column of its own, and its missing parent becomes the single
  // column Parent.Parent. Topics is written as its count, 2.
  p->PrintRepo(SampleFork());
  EXPECT_EQ(take(),
            "ID,Owner,Name,FullName,Description,URL,CloneURL,SSHURL,DefaultBranch,Language,Stars,Forks,OpenIssues,"
            "IsPrivate,IsFork,IsArchived,IsMirror,Topics,License,"
            "Parent.ID,Parent.Owner,Parent.Name,Parent.FullName,Parent.Description,Parent.URL,Parent.CloneURL,"
            "Parent.SSHURL,Parent.DefaultBranch,Parent.Language,Parent.Stars,Parent.Forks,Parent.OpenIssues,"
            "Parent.IsPrivate,Parent.IsFork,Parent.IsArchived,Parent.IsMirror,Parent.Topics,Parent.License,"
            "Parent.Parent,Parent.Platform,Platform\n"
            "2,me,tool,me/tool,,,,,,,0,0,0,false,true,false,false,2,,"
            "1,up,tool,up/tool,,,,,,,0,0,0,false,false,false,false,,,,github,github\n");
  // A repository without a parent after one with a parent: empty cells.
  p->PrintRepoList({SampleFork(), models::Repository{}});
  std::string out = take();
  // A later repository without a parent gets an empty cell under every Parent column.
  EXPECT_TRUE(out.ends_with("\n0,,,,,,,,,,0,0,0,false,false,false,false,,,,,,,,,,,,,,,,,,,,,,,,\n")) << out;
}

TEST_F(CSVFixture, PipelineDurationAndJobs) {
  auto pl = SamplePipeline();
  // Duration is written as whole nanoseconds: 1500 ms becomes 1500000000.
  pl.Duration = std::chrono::milliseconds(1500);
  p->PrintPipeline(pl);
  EXPECT_EQ(take(),
            "ID,Name,Status,Ref,SHA,URL,Event,Duration,Jobs,StartedAt,FinishedAt,Platform\n"
            "900,CI,success,main,abc123,https://ci.example/900,push,1500000000,1,2024-03-09T14:00:01Z,,gitlab\n");
}

TEST_F(CSVFixture, EmptyListsWriteNothing) {
  // An empty list, built either way, writes neither a header nor any rows.
  p->PrintIssueList(core::List<models::Issue>::Empty());
  p->PrintIssueList({});
  p->PrintComments({});
  EXPECT_EQ(take(), "");
}

TEST_F(CSVFixture, Notices) {
  // Each notice is a two-field record, kind then message, quoted by the same rules as data cells.
  p->PrintSuccess("saved");
  EXPECT_EQ(take(), "success,saved\n");
  p->PrintWarning("");
  EXPECT_EQ(take(), "warning,\n");
  p->PrintError(core::NewError("open x, y: \"denied\""));
  // The comma and the quotes in the message force quoting, and the inner quotes are doubled.
  EXPECT_EQ(take(), "error,\"open x, y: \"\"denied\"\"\"\n");
}

TEST(CSVRecord, Quoting) {
  struct Case {
    std::string in, want;
  };
  // A field is quoted if it holds a comma, a quote, CR or LF, if it starts with whitespace
  // (including non-breaking and ideographic spaces), or if it is exactly "\.". Trailing spaces and
  // non-ASCII text alone do not cause quoting.
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rlf", "\"cr\rlf\""},
      {" lead", "\" lead\""},
      {"\tlead", "\"\tlead\""},
      {"\u00a0nbsp", "\"\u00a0nbsp\""},
      {"\u3000ideographic", "\"\u3000ideographic\""},
      {"trail ", "trail "},
      {"\\.", "\"\\.\""},
      {"\\.x", "\\.x"},
      {"日本語", "日本語"},
  };
  for (const auto& c : cases) {
    std::string out;
    // The second field shows the separator, and the record ends with a newline.
    AppendCSVRecord(out, {c.in, "x"});
    EXPECT_EQ(out, c.want + ",x\n") << c.in;
  }
}

// Rows leave through a 4096-byte buffer; a long list arrives whole and in
// order.
TEST_F(CSVFixture, LongListIsWrittenWhole) {
  core::List<models::Label> labels;
  // 500 rows are far more than 4096 bytes, so the output needs several buffer flushes.
  for (int i = 0; i < 500; i++) labels.push_back(models::Label{i, "label-" + std::to_string(i), "ffffff", "d"});
  p->PrintLabelList(labels);
  std::string out = take();
  std::string want = "ID,Name,Color,Description\n";
  for (int i = 0; i < 500; i++) want += std::to_string(i) + ",label-" + std::to_string(i) + ",ffffff,d\n";
  EXPECT_EQ(out, want);
}

// A writer that fails from its first write on after `okWrites` writes
// succeeded, keeping what it accepted.
class FlakyWriter : public core::Writer {
 public:
  explicit FlakyWriter(int okWrites) : left_(okWrites) {}
  // attempts records every call, including failed ones; accepted keeps only the data of successful
  // calls.
  core::Error Write(std::string_view data) override {
    attempts.emplace_back(data);
    // Once the allowed writes are used up, every later write fails.
    if (left_ == 0) return core::NewError("disk full");
    left_--;
    accepted.append(data);
    return {};
  }
  std::vector<std::string> attempts;
  std::string accepted;

 private:
  int left_;
};

TEST(CSVPrinter, WriteFailureEndsWithAnErrorRecord) {
  // With no successful write allowed, the first flush fails. One more attempt follows, carrying a
  // plain "error: ..." line, and then nothing else is written.
  auto w = std::make_shared<FlakyWriter>(0);
  CSVPrinter p(w);
  p.PrintLabelList({models::Label{1, "a", "", ""}});
  ASSERT_EQ(w->attempts.size(), 2u);
  EXPECT_EQ(w->attempts[1], "error: disk full\n");

  // A failure part-way through a long list stops it there.
  core::List<models::Label> labels;
  for (int i = 0; i < 1000; i++) labels.push_back(models::Label{i, "label", "ffffff", "description"});
  // One write succeeds: the first flush carries the header and the leading rows. The second flush
  // fails, the third attempt is the error line, and the remaining rows are dropped.
  auto w2 = std::make_shared<FlakyWriter>(1);
  CSVPrinter p2(w2);
  p2.PrintLabelList(labels);
  ASSERT_EQ(w2->attempts.size(), 3u);
  EXPECT_TRUE(w2->accepted.starts_with("ID,Name,Color,Description\n0,label,ffffff,description\n"));
  EXPECT_EQ(w2->attempts[2], "error: disk full\n");
}

}  // namespace
}  // namespace kov::output
