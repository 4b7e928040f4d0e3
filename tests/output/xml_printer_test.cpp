/*
 * Tests the XML printer by exact text and by parsing. Each Print call on the fixture's printer `p`
 * writes one document: its records sit inside a lowercase plural root element, and notices become
 * a single element. The tests rely on `take()` returning only what was written since its previous
 * call. Most tests compare that text byte for byte. `AppendXMLText` is checked on its own, and the
 * last test passes a batch of outputs, hostile texts and failures included, through Python's
 * `xml.etree` via `parseXML` to show each one is well-formed.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "machine_fixtures.hpp"
#include "output/xml_printer.hpp"
#include "support/run.hpp"

namespace kov::output {
namespace {

using namespace testfix;

using XMLFixture = PrinterFixture<XMLPrinter>;

// What an XML parser (Python's xml.etree) makes of a document.
struct Parsed {
  // Starts false. `parseXML` fills `error` only when parsing failed, and `root` and `title` only
  // when it succeeded.
  bool ok = false;
  std::string error;  // the parser's complaint
  std::string root;   // the root element's name
  std::string title;  // the text of the first Title element, if any
};

// Writes each document to a numbered file in a fresh temporary directory, runs one python3 process
// over every path, and reads back a JSON array in the same order. It returns an empty vector if
// the directory cannot be made or the script exits non-zero, so a caller that asserts the size
// will stop there. The `-I` flag runs Python isolated from user site packages and environment
// variables.
std::vector<Parsed> parseXML(const std::vector<std::string>& docs) {
  namespace fs = std::filesystem;
  // `mkdtemp` rewrites the trailing XXXXXX in place, so the template must be a writable array and
  // not a string literal.
  char tmpl[] = "/tmp/kov-xml-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (dir == nullptr) return {};
  // The script catches only `ParseError`, so each path yields one JSON object.
  // `findtext(".//Title")` takes the first `Title` among all descendants, and the `or ""` turns a
  // missing element into an empty string.
  std::vector<std::string> argv = {"python3", "-I", "-c", R"(
import json, sys
import xml.etree.ElementTree as ET
out = []
for path in sys.argv[1:]:
    try:
        root = ET.parse(path).getroot()
        out.append({"ok": True, "root": root.tag, "title": root.findtext(".//Title") or ""})
    except ET.ParseError as e:
        out.append({"ok": False, "error": str(e)})
print(json.dumps(out))
)"};
  for (std::size_t i = 0; i < docs.size(); i++) {
    // Files are named by index, for example `docs[2]` becomes `<dir>/2.xml`. This keeps argv
    // order, and so the order of the JSON array, equal to the order of `docs`.
    std::string path = std::string(dir) + "/" + std::to_string(i) + ".xml";
    // Binary mode writes the bytes unchanged, including `\r`. The temporary stream closes at the
    // end of the statement, so the file is flushed before Python reads it.
    std::ofstream(path, std::ios::binary) << docs[i];
    argv.push_back(path);
  }
  auto res = kov::testing::Run(argv);
  // The directory is removed before the exit code is checked, so a failed run leaves no files
  // behind.
  fs::remove_all(dir);
  EXPECT_EQ(res.exitCode, 0) << res.err;
  std::vector<Parsed> parsed;
  // The EXPECT above has already reported the script's stderr, so an empty result is enough here.
  if (res.exitCode != 0) return parsed;
  for (const auto& j : nlohmann::json::parse(res.out)) {
    Parsed r;
    r.ok = j["ok"];
    if (r.ok) {
      r.root = j["root"];
      r.title = j["title"];
    } else {
      r.error = j["error"];
    }
    parsed.push_back(r);
  }
  return parsed;
}

// `&`, `<` and `>` are written as named entities and `"` as `&#34;`. The line break in `Body`
// becomes `&#xA;`, so every record keeps one element per line. The root's closing tag follows
// `</PullRequest>` with no newline, and one newline ends the document.
const char* const kPRXML = R"(<pullrequests>
<PullRequest>
  <ID>101</ID>
  <Number>7</Number>
  <Title>Fix &lt;parser&gt; &amp; &#34;quotes&#34;</Title>
  <Body>line one&#xA;line two</Body>
  <State>closed</State>
  <SourceBranch>feature/x</SourceBranch>
  <TargetBranch>main</TargetBranch>
  <Author>
    <ID>1</ID>
    <Login>octocat</Login>
    <Name>The Octocat</Name>
    <Email></Email>
    <AvatarURL>https://avatars.example/u/1</AvatarURL>
    <URL>https://github.com/octocat</URL>
    <IsAdmin>false</IsAdmin>
  </Author>
  <Labels>
    <ID>5</ID>
    <Name>bug</Name>
    <Color>d73a4a</Color>
    <Description></Description>
  </Labels>
  <IsDraft>true</IsDraft>
  <MergeableState>clean</MergeableState>
  <Additions>10</Additions>
  <Deletions>2</Deletions>
  <ChangedFiles>3</ChangedFiles>
  <CommitCount>1</CommitCount>
  <URL>https://github.com/o/r/pull/7</URL>
  <CreatedAt>2024-03-09T14:05:07Z</CreatedAt>
  <UpdatedAt>2024-03-09T14:05:07.5+01:00</UpdatedAt>
  <ClosedAt>2024-03-10T08:00:00-05:30</ClosedAt>
  <Platform>github</Platform>
</PullRequest></pullrequests>
)";

// No Assignees, Reviewers, Milestone or MergedAt elements: absent values
// and empty lists produce nothing.
TEST_F(XMLFixture, PullRequest) {
  // A single record is still wrapped in the `pullrequests` root.
  p->PrintPR(SamplePR());
  EXPECT_EQ(take(), kPRXML);
}

// Records are separated by a newline after `</PullRequest>`, and the last one runs straight into
// the root's closing tag. Empty `Labels`, a reset `ClosedAt` and a reset `DueDate` each leave out
// their element entirely.
TEST_F(XMLFixture, ListOfTwoWithMilestoneAndAssignees) {
  auto a = SamplePR();
  a.Labels = {};
  a.Title = "a";
  a.Body = "";
  a.ClosedAt.reset();
  auto b = a;
  b.Title = "b";
  b.Milestone = SampleMilestone();
  b.Milestone->DueDate.reset();
  // Fields are given in the order the printer writes them: ID 2, Login "hubot", four empty
  // strings, then IsAdmin true.
  b.Assignees = {Octocat(), models::User{2, "hubot", "", "", "", "", true}};
  p->PrintPRList({a, b});
  std::string out = take();
  const std::string common = R"(  <State>closed</State>
  <SourceBranch>feature/x</SourceBranch>
  <TargetBranch>main</TargetBranch>
  <Author>
    <ID>1</ID>
    <Login>octocat</Login>
    <Name>The Octocat</Name>
    <Email></Email>
    <AvatarURL>https://avatars.example/u/1</AvatarURL>
    <URL>https://github.com/octocat</URL>
    <IsAdmin>false</IsAdmin>
  </Author>
)";
  const std::string tail = R"(  <IsDraft>true</IsDraft>
  <MergeableState>clean</MergeableState>
  <Additions>10</Additions>
  <Deletions>2</Deletions>
  <ChangedFiles>3</ChangedFiles>
  <CommitCount>1</CommitCount>
  <URL>https://github.com/o/r/pull/7</URL>
  <CreatedAt>2024-03-09T14:05:07Z</CreatedAt>
  <UpdatedAt>2024-03-09T14:05:07.5+01:00</UpdatedAt>
  <Platform>github</Platform>
</PullRequest>)";
  // The two records differ only in `Title` and, for `b`, the `Assignees` and `Milestone` blocks
  // placed between `Author` and the shared tail. There is one `Assignees` element per user.
  EXPECT_EQ(out, "<pullrequests>\n<PullRequest>\n  <ID>101</ID>\n  <Number>7</Number>\n  <Title>a</Title>\n"
                 "  <Body></Body>\n" +
                     common + tail +
                     "\n<PullRequest>\n  <ID>101</ID>\n  <Number>7</Number>\n  <Title>b</Title>\n"
                     "  <Body></Body>\n" +
                     common + R"(  <Assignees>
    <ID>1</ID>
    <Login>octocat</Login>
    <Name>The Octocat</Name>
    <Email></Email>
    <AvatarURL>https://avatars.example/u/1</AvatarURL>
    <URL>https://github.com/octocat</URL>
    <IsAdmin>false</IsAdmin>
  </Assignees>
  <Assignees>
    <ID>2</ID>
    <Login>hubot</Login>
    <Name></Name>
    <Email></Email>
    <AvatarURL></AvatarURL>
    <URL></URL>
    <IsAdmin>true</IsAdmin>
  </Assignees>
  <Milestone>
    <ID>3</ID>
    <Number>2</Number>
    <Title>v1.0</Title>
    <Description></Description>
    <State>open</State>
    <OpenIssues>4</OpenIssues>
    <ClosedIssues>6</ClosedIssues>
    <URL>https://github.com/o/r/milestone/2</URL>
  </Milestone>
)" + tail + "</pullrequests>\n");
}

// Durations are written as integer nanoseconds: 90000000000 is 90 s and 1500000000 is 1.5 s.
// `StartedAt` keeps all nine fractional digits, and the unset `FinishedAt` times produce no
// element.
TEST_F(XMLFixture, PipelineWithJobs) {
  p->PrintPipeline(SamplePipeline());
  EXPECT_EQ(take(), R"(<pipelines>
<Pipeline>
  <ID>900</ID>
  <Name>CI</Name>
  <Status>success</Status>
  <Ref>main</Ref>
  <SHA>abc123</SHA>
  <URL>https://ci.example/900</URL>
  <Event>push</Event>
  <Duration>90000000000</Duration>
  <Jobs>
    <ID>901</ID>
    <Name>build</Name>
    <Status>success</Status>
    <Stage>test</Stage>
    <URL></URL>
    <Duration>1500000000</Duration>
    <StartedAt>2024-03-09T14:05:07.123456789Z</StartedAt>
    <RunnerName>runner-1</RunnerName>
  </Jobs>
  <CreatedAt>2024-03-09T14:00:00Z</CreatedAt>
  <StartedAt>2024-03-09T14:00:01Z</StartedAt>
  <Platform>gitlab</Platform>
</Pipeline></pipelines>
)");
}

TEST_F(XMLFixture, RepositoryTopicsAndParent) {
  p->PrintRepo(SampleFork());
  std::string out = take();
  // The 40 characters are exactly the root line, the record line and the `ID` line, so this checks
  // that the fork's own `ID` comes first.
  EXPECT_EQ(out.substr(0, 40), "<repositories>\n<Repository>\n  <ID>2</ID>");
  // `Topics` repeats once per topic. `Parent` nests a full repository record, indented four
  // spaces.
  EXPECT_NE(out.find("  <IsMirror>false</IsMirror>\n"
                     "  <Topics>cli</Topics>\n"
                     "  <Topics>git</Topics>\n"
                     "  <License></License>\n"
                     "  <Parent>\n"
                     "    <ID>1</ID>\n"
                     "    <Owner>up</Owner>\n"),
            std::string::npos)
      << out;
  // The parent's unset times are printed as the zero time `0001-01-01T00:00:00Z` rather than being
  // left out.
  EXPECT_NE(out.find("    <IsMirror>false</IsMirror>\n"
                     "    <License></License>\n"
                     "    <CreatedAt>0001-01-01T00:00:00Z</CreatedAt>\n"
                     "    <UpdatedAt>0001-01-01T00:00:00Z</UpdatedAt>\n"
                     "    <Platform>github</Platform>\n"
                     "  </Parent>\n"
                     "  <CreatedAt>2020-01-02T03:04:05Z</CreatedAt>\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(out.ends_with("\n  <Platform>github</Platform>\n</Repository></repositories>\n")) << out;
}

// Every list printer writes the root's opening and closing tags on separate lines even with no
// records. An `Empty()` list and a default `{}` print alike, and the single-label printer uses the
// same `labels` root.
TEST_F(XMLFixture, RootNamesAndEmptyLists) {
  struct Case {
    const char* name;
    std::function<void()> op;
    std::string want;
  };
  const Case cases[] = {
      {"labels", [&] { p->PrintLabelList(core::List<models::Label>::Empty()); }, "<labels>\n</labels>\n"},
      {"absent issues", [&] { p->PrintIssueList({}); }, "<issues>\n</issues>\n"},
      {"comments", [&] { p->PrintComments({}); }, "<comments>\n</comments>\n"},
      {"mirrors", [&] { p->PrintRepoMirrorList({}); }, "<repo_mirrors>\n</repo_mirrors>\n"},
      {"ssh keys", [&] { p->PrintSSHKeyList({}); }, "<ssh_keys>\n</ssh_keys>\n"},
      {"orgs", [&] { p->PrintOrgList({}); }, "<organizations>\n</organizations>\n"},
      {"releases", [&] { p->PrintReleaseList({}); }, "<releases>\n</releases>\n"},
      {"gists", [&] { p->PrintGistList({}); }, "<gists>\n</gists>\n"},
      {"pipelines", [&] { p->PrintPipelineList({}); }, "<pipelines>\n</pipelines>\n"},
      {"repos", [&] { p->PrintRepoList({}); }, "<repositories>\n</repositories>\n"},
      {"label", [&] { p->PrintLabel(models::Label{7, "x", "", ""}); },
       "<labels>\n<Label>\n  <ID>7</ID>\n  <Name>x</Name>\n  <Color></Color>\n  <Description></Description>\n"
       "</Label></labels>\n"},
  };
  // `take()` after each case keeps the outputs apart, so every comparison sees one document.
  for (const auto& c : cases) {
    c.op();
    EXPECT_EQ(take(), c.want) << c.name;
  }
}

// Notices are escaped like every other text.
TEST_F(XMLFixture, NoticesAreEscaped) {
  p->PrintSuccess("saved");
  EXPECT_EQ(take(), "<success>saved</success>\n");
  p->PrintWarning("a<b & c");
  EXPECT_EQ(take(), "<warning>a&lt;b &amp; c</warning>\n");
  p->PrintError(core::NewError("open \"x\": </error><injected/>"));
  // The quote becomes `&#34;` and the injected closing tag becomes plain text, so the message
  // cannot end the `error` element early.
  EXPECT_EQ(take(), "<error>open &#34;x&#34;: &lt;/error&gt;&lt;injected/&gt;</error>\n");
}

// `AppendXMLText` appends to `out`. Tab, newline and CR become character references. NUL and 0x07,
// which XML 1.0 forbids, an invalid byte such as 0xff, and the noncharacter U+FFFE all become
// U+FFFD. Valid multibyte text, including U+FFFD itself, passes through, and an empty input
// appends nothing.
TEST(XMLText, Escaping) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d"},
      {"\"it's\"", "&#34;it&#39;s&#34;"},
      {"t\tn\nr\r", "t&#x9;n&#xA;r&#xD;"},
      {std::string("nul\0bell\x07", 9), "nul\uFFFDbell\uFFFD"},
      {"bad\xff", "bad\uFFFD"},
      {"nonchar\uFFFE", "nonchar\uFFFD"},
      {"日本語 🚀 \uFFFD", "日本語 🚀 \uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendXMLText(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// A timestamp that cannot be written replaces the records with an error
// element; the root is closed all the same.
TEST_F(XMLFixture, UnencodableTimestampGivesAnErrorElementInsideTheRoot) {
  // Year 10000 is outside 0 to 9999, so encoding fails. The whole list is replaced by the error
  // element, even the first record that could have been written.
  auto pr = SamplePR();
  pr.UpdatedAt = core::Time::Date(10000, 1, 1);
  p->PrintPRList({SamplePR(), pr});
  EXPECT_EQ(take(),
            "<pullrequests>\n<error>Time.MarshalText: year outside of range [0,9999]</error>\n</pullrequests>\n");
}

// Every output, notices and failures included, is a well-formed document
// that reads back to the texts it was given.
TEST_F(XMLFixture, EveryOutputIsWellFormed) {
  auto nasty = SamplePR();
  // The length 21 covers the whole literal, including the control bytes `\x01` and `\x1b`, the
  // invalid byte `\xff`, and a CDATA terminator `]]>`.
  nasty.Title = std::string("ctl\x01\x1b bad\xff <&> ]]> \"'", 21);
  nasty.Body = "two\r\nlines\t";
  nasty.Milestone = SampleMilestone();
  auto broken = SamplePR();
  // Year -1 is also out of range, so this list prints as an error element, whose root is checked
  // below as `parsed[2]`.
  broken.CreatedAt = core::Time::Date(-1, 1, 1);
  models::Comment c;
  c.Body = "<script>";
  models::Release rel;
  rel.Assets = {models::ReleaseAsset{}};
  models::Gist g;
  g.Files = {models::GistFile{"a&b.txt", "x\ny", "", 0, ""}};

  std::vector<std::string> docs;
  // The indices checked after parsing (0, 1, 2, 13) refer to positions in this list, so its order
  // must not change.
  const std::vector<std::function<void()>> ops = {
      [&] { p->PrintPR(SamplePR()); },
      [&] { p->PrintPRList({nasty, SamplePR()}); },
      [&] { p->PrintPRList({broken}); },
      [&] { p->PrintPRList({}); },
      [&] { p->PrintRepo(SampleFork()); },
      [&] { p->PrintPipelineList({SamplePipeline(), models::Pipeline{}}); },
      [&] { p->PrintComments({c}); },
      [&] { p->PrintReleaseList({rel}); },
      [&] { p->PrintGist(g); },
      [&] { p->PrintSSHKey(models::SSHKey{}); },
      [&] { p->PrintOrg(models::Organization{}); },
      [&] { p->PrintRepoMirror(models::RepoMirror{}); },
      [&] { p->PrintIssue(models::Issue{}); },
      [&] { p->PrintSuccess("<ok> & done"); },
      [&] { p->PrintWarning(std::string("bad\xff\x02", 5)); },
      [&] { p->PrintError(core::NewError("</error>")); },
  };
  for (const auto& op : ops) {
    op();
    docs.push_back(take());
  }
  auto parsed = parseXML(docs);
  ASSERT_EQ(parsed.size(), docs.size());
  for (std::size_t i = 0; i < docs.size(); i++) {
    EXPECT_TRUE(parsed[i].ok) << parsed[i].error << "\n" << docs[i];
  }
  EXPECT_EQ(parsed[0].title, SamplePR().Title);
  // Reading back turns each control byte and the invalid byte into U+FFFD, while `<&>`, `]]>` and
  // both quote marks survive as literal text.
  EXPECT_EQ(parsed[1].title, "ctl\uFFFD\uFFFD bad\uFFFD <&> ]]> \"'");
  EXPECT_EQ(parsed[2].root, "pullrequests");
  EXPECT_EQ(parsed[13].root, "success");
}

}  // namespace
}  // namespace kov::output
