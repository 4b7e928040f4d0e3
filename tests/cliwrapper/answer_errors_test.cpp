// The exact error of each tool's answers that do not fit the records read
// from them: the member that does not fit, what it was and what it should
// be, and for a nested object what that object is called. Members that are
// read only for their type (not kept) are held to it just the same.
#include <gtest/gtest.h>

#include <functional>

#include "cliwrapper/cliwrapper.hpp"
#include "core/json.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;

// One background context shared by every call below.
const core::Context bg = core::Context::Background();

// One operation of a wrapper, reduced to its error ("" when it succeeded).
using Call = std::function<std::string(CLIWrapper&)>;

template <class R>
std::string errorOf(const core::Result<R>& r) {
  // Turns a result into its message, so a case with an empty want asserts that the call succeeded.
  return r ? std::string() : r.err().what();
}

// List calls pass nullptr for their options; owner and repo are always "o" and "r".
const Call listPRs = [](CLIWrapper& w) { return errorOf(w.ListPullRequests(bg, "o", "r", nullptr)); };
// The number 7 here and 3 for issues match the tea cases, which expect {"pulls","7"} and
// {"issues","3"}.
const Call viewPR = [](CLIWrapper& w) { return errorOf(w.GetPullRequest(bg, "o", "r", 7)); };
const Call listIssues = [](CLIWrapper& w) { return errorOf(w.ListIssues(bg, "o", "r", nullptr)); };
const Call viewIssue = [](CLIWrapper& w) { return errorOf(w.GetIssue(bg, "o", "r", 3)); };
const Call viewRepo = [](CLIWrapper& w) { return errorOf(w.GetRepository(bg, "o", "r")); };
const Call listRepos = [](CLIWrapper& w) { return errorOf(w.ListRepositories(bg, nullptr)); };
// The tag "v1" is the release every view case asks for.
const Call viewRelease = [](CLIWrapper& w) { return errorOf(w.GetRelease(bg, "o", "r", "v1")); };
const Call listReleases = [](CLIWrapper& w) { return errorOf(w.ListReleases(bg, "o", "r", nullptr)); };
const Call listLabels = [](CLIWrapper& w) { return errorOf(w.ListLabels(bg, "o", "r")); };
const Call currentUser = [](CLIWrapper& w) { return errorOf(w.GetCurrentUser(bg)); };

// One table row: the fake tool prints answer for command, call runs one wrapper operation against
// it, and want is the exact resulting error.
struct Case {
  std::vector<std::string> command;  // the tool's arguments the answer is for
  // Raw text printed by the fake tool, JSON or not.
  std::string answer;
  Call call;
  std::string want;
};

// Lists nested depth deep.
std::string deepList(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }
// Built from MaxJSONDepth so the expected text follows the limit if it changes.
const std::string kTooDeep = "nested more than " + std::to_string(core::MaxJSONDepth) + " levels deep";

// Prefix for operations reading a single object.
const std::string kOne = "failed to parse JSON output: ";
// Prefix for list operations, which read an array.
const std::string kMany = "failed to parse JSON array: ";

// Each case against a fresh script of the tool answering its command.
void runCases(const std::string& name, const std::string& version, const models::PlatformType& kind,
              const std::vector<Case>& cases) {
  // One temporary environment for all cases, with a fresh fake per case so no answer carries over
  // into the next case.
  TempEnv env;
  for (const auto& c : cases) {
    FakeTool tool(env, name);
    // Every fake answers --version with the given line as well as the case's command.
    tool.on({"--version"}, version).on(c.command, c.answer);
    auto w = NewCLIWrapperForHost(kind, tool.path(), "", "", "");
    // ASSERT ends the test if the wrapper cannot be built, since the call needs it.
    ASSERT_TRUE(w) << w.err().what();
    // The answer is printed on failure to show which row broke.
    EXPECT_EQ(c.call(**w), c.want) << c.answer;
  }
}

TEST(ToolAnswers, GhAnswersThatDoNotFit) {
  // Errors name the member and its JSON kind when a field is wrong, and only the kind with the
  // record name (account, language) when a whole value or nested object is wrong. The depth rows
  // trace as follows: deepList(3) is "[[[]]]", so "[" plus deepList(MaxJSONDepth) is one level
  // past the limit and is refused, while deepList(MaxJSONDepth - 1) inside an object reaches
  // exactly the limit and fails only because an array is not text.
  runCases("gh", "gh version 2.40.0\n", models::PlatformGitHub,
           {
               {{"pr", "list"}, R"([{"number":"7"}])", listPRs, kMany + R"(cannot read string "number" as an integer)"},
               {{"pr", "list"}, R"([7])", listPRs, kMany + "cannot read number as a pull request"},
               {{"pr", "list"}, R"({"number":7})", listPRs, kMany + "cannot read object as an array"},
               {{"pr", "view"}, R"({"number":7,"author":"octocat"})", viewPR,
                kOne + "cannot read string as an account"},
               {{"pr", "view"}, R"({"author":{"login":5}})", viewPR, kOne + R"(cannot read number "login" as text)"},
               {{"pr", "view"}, R"({"headRefName":true})", viewPR, kOne + R"(cannot read boolean "headRefName" as text)"},
               {{"pr", "view"}, R"({"createdAt":1})", viewPR, kOne + R"(cannot read number "createdAt" as text)"},
               {{"pr", "view"}, R"("x")", viewPR, kOne + "cannot read string as a pull request"},
               {{"issue", "list"}, R"([{"state":1}])", listIssues, kMany + R"(cannot read number "state" as text)"},
               {{"issue", "view"}, R"([])", viewIssue, kOne + "cannot read array as an issue"},
               {{"repo", "view"}, R"({"stargazerCount":"many"})", viewRepo,
                kOne + R"(cannot read string "stargazerCount" as an integer)"},
               {{"repo", "view"}, R"({"primaryLanguage":"Go"})", viewRepo, kOne + "cannot read string as a language"},
               {{"repo", "view"}, R"({"primaryLanguage":{"name":7}})", viewRepo,
                kOne + R"(cannot read number "name" as text)"},
               {{"repo", "view"}, R"({"isPrivate":"yes"})", viewRepo,
                kOne + R"(cannot read string "isPrivate" as a boolean)"},
               {{"repo", "view"}, R"({"owner":[]})", viewRepo, kOne + "cannot read array as an account"},
               {{"repo", "list"}, R"([{"forkCount":1.5}])", listRepos,
                kMany + R"(cannot read number "forkCount" as an integer)"},
               {{"release", "view"}, R"({"isDraft":0})", viewRelease, kOne + R"(cannot read number "isDraft" as a boolean)"},
               {{"release", "list"}, R"([null, 1])", listReleases, kMany + "cannot read number as a release"},
               {{"label", "list"}, R"([{"color":0}])", listLabels, kMany + R"(cannot read number "color" as text)"},
               {{"label", "list"}, R"(["bug"])", listLabels, kMany + "cannot read string as a label"},
               {{"api", "user"}, R"({"bio":7})", currentUser, kOne + R"(cannot read number "bio" as text)"},
               {{"api", "user"}, R"(7)", currentUser, kOne + "cannot read number as a user"},
               // Nested deeper than an answer may be: refused before it is read; as deep as that, read.
               {{"pr", "view"}, R"({"title": )" + deepList(20000) + "}", viewPR, kOne + kTooDeep},
               {{"pr", "list"}, "[" + deepList(core::MaxJSONDepth) + "]", listPRs, kMany + kTooDeep},
               {{"pr", "view"}, R"({"title": )" + deepList(core::MaxJSONDepth - 1) + "}", viewPR,
                kOne + R"(cannot read array "title" as text)"},
           });
}

TEST(ToolAnswers, GlabAnswersThatDoNotFit) {
  // glab names records differently (merge request, author, project) and views a release with
  // "release get" and the user with "auth status".
  runCases("glab", "glab version 1.36.0 (2024-01-10)\n", models::PlatformGitLab,
           {
               {{"mr", "list"}, R"([{"iid":"12"}])", listPRs, kMany + R"(cannot read string "iid" as an integer)"},
               {{"mr", "list"}, R"([1])", listPRs, kMany + "cannot read number as a merge request"},
               {{"mr", "view"}, R"({"author":"jdoe"})", viewPR, kOne + "cannot read string as an author"},
               {{"mr", "view"}, R"({"author":{"name":1}})", viewPR, kOne + R"(cannot read number "name" as text)"},
               {{"mr", "view"}, R"({"source_branch":[]})", viewPR,
                kOne + R"(cannot read array "source_branch" as text)"},
               {{"issue", "list"}, R"([{"web_url":{}}])", listIssues,
                kMany + R"(cannot read object "web_url" as text)"},
               {{"issue", "view"}, R"(true)", viewIssue, kOne + "cannot read boolean as an issue"},
               {{"repo", "view"}, R"({"name_with_namespace":1})", viewRepo,
                kOne + R"(cannot read number "name_with_namespace" as text)"},
               {{"repo", "view"}, R"({"visibility":false})", viewRepo,
                kOne + R"(cannot read boolean "visibility" as text)"},
               {{"repo", "list"}, R"([1])", listRepos, kMany + "cannot read number as a project"},
               {{"release", "get"}, R"({"author":1})", viewRelease, kOne + "cannot read number as an author"},
               {{"release", "list"}, R"([{"created_at":5}])", listReleases,
                kMany + R"(cannot read number "created_at" as text)"},
               {{"label", "list"}, R"([{"description":false}])", listLabels,
                kMany + R"(cannot read boolean "description" as text)"},
               {{"auth", "status"}, R"({"avatar_url":1})", currentUser, kOne + R"(cannot read number "avatar_url" as text)"},
           });
}

TEST(ToolAnswers, TeaAnswersThatDoNotFit) {
  // The version line holds a tab between its fields.
  runCases("tea", "tea version Version: 0.9.2\tgolang: 1.21.5\n", models::PlatformGitea,
           {
               {{"pulls", "--login"}, R"([{"index":"7"}])", listPRs, kMany + R"(cannot read string "index" as an integer)"},
               {{"pulls", "7"}, R"({"head":"fix"})", viewPR, kOne + "cannot read string as a branch"},
               {{"pulls", "7"}, R"({"base":{"ref":1}})", viewPR, kOne + R"(cannot read number "ref" as text)"},
               {{"pulls", "7"}, R"({"poster":[]})", viewPR, kOne + "cannot read array as a user"},
               {{"pulls", "7"}, R"({"poster":{"full_name":2}})", viewPR, kOne + R"(cannot read number "full_name" as text)"},
               {{"issues", "--login"}, R"([{"html_url":1}])", listIssues, kMany + R"(cannot read number "html_url" as text)"},
               {{"issues", "3"}, R"("x")", viewIssue, kOne + "cannot read string as an issue"},
               {{"repo"}, R"({"full_name":1})", viewRepo, kOne + R"(cannot read number "full_name" as text)"},
               {{"repo"}, R"({"private":"no"})", viewRepo, kOne + R"(cannot read string "private" as a boolean)"},
               {{"repos"}, R"([{"stars_count":"5"}])", listRepos, kMany + R"(cannot read string "stars_count" as an integer)"},
               {{"release"}, R"({"publisher":"jdoe"})", viewRelease, kOne + "cannot read string as a user"},
               {{"releases"}, R"([{"is_prerelease":1}])", listReleases,
                kMany + R"(cannot read number "is_prerelease" as a boolean)"},
               {{"labels"}, R"([{"name":null,"color":1}])", listLabels, kMany + R"(cannot read number "color" as text)"},
               {{"user"}, R"({"username":1})", currentUser, kOne + R"(cannot read number "username" as text)"},
               {{"user"}, R"([])", currentUser, kOne + "cannot read array as a user"},
           });
}

// An item without its number is no item: `{}` and `[{}]` fail (after the
// members that are there have read), one with its number reads.
TEST(ToolAnswers, ItemsWithoutTheirNumberDoNotRead) {
  // A null number counts as missing; an object with a badly typed member reports that member
  // rather than the missing number, and in a list the second item, not the first, fails.
  runCases("gh", "gh version 2.40.0\n", models::PlatformGitHub,
           {
               {{"pr", "view"}, R"({})", viewPR, kOne + R"(cannot read a pull request without "number")"},
               {{"pr", "view"}, R"({"number":null,"title":"T"})", viewPR,
                kOne + R"(cannot read a pull request without "number")"},
               {{"pr", "view"}, R"({"title":1})", viewPR, kOne + R"(cannot read number "title" as text)"},
               {{"pr", "list"}, R"([{"number":1},{}])", listPRs, kMany + R"(cannot read a pull request without "number")"},
               {{"issue", "view"}, R"({"title":"T"})", viewIssue, kOne + R"(cannot read an issue without "number")"},
               {{"issue", "list"}, R"([{}])", listIssues, kMany + R"(cannot read an issue without "number")"},
               {{"pr", "view"}, R"({"number":7})", viewPR, ""},
               {{"pr", "list"}, R"([{"number":1},{"number":2}])", listPRs, ""},
           });
  // glab items are keyed by "iid" and the message names that key.
  runCases("glab", "glab version 1.36.0 (2024-01-10)\n", models::PlatformGitLab,
           {
               {{"mr", "view"}, R"({})", viewPR, kOne + R"(cannot read a merge request without "iid")"},
               {{"issue", "list"}, R"([{"title":"T"}])", listIssues, kMany + R"(cannot read an issue without "iid")"},
               {{"mr", "view"}, R"({"iid":12})", viewPR, ""},
           });
  // tea items are keyed by "index".
  runCases("tea", "tea version Version: 0.9.2\tgolang: 1.21.5\n", models::PlatformGitea,
           {
               {{"pulls", "--login"}, R"([{}])", listPRs, kMany + R"(cannot read a pull request without "index")"},
               {{"issues", "3"}, R"({"title":"T"})", viewIssue, kOne + R"(cannot read an issue without "index")"},
               {{"issues", "3"}, R"({"index":3})", viewIssue, ""},
           });
}

// A title holding a byte that is no UTF-8 or a lone surrogate escape reads
// with U+FFFD in its place; valid text, a surrogate pair included, reads as
// it is.
TEST(ToolAnswers, InvalidCharactersReadAsReplacement) {
  // One fake answers a single list of three pull requests, each testing one kind of text.
  TempEnv env;
  FakeTool gh(env, "gh");
  // First title: a raw byte that is not UTF-8; second: a lone high surrogate escape; third: a
  // valid two-byte character plus an escaped surrogate pair.
  gh.on({"--version"}, "gh version 2.40.0\n")
      .on({"pr", "list"}, "[{\"number\":1,\"title\":\"a\xFF b\"},{\"number\":2,\"title\":\"\\ud83d c\"},"
                          "{\"number\":3,\"title\":\"Caf\xC3\xA9 \\ud83d\\ude80\"}]");
  auto w = NewCLIWrapperForHost(models::PlatformGitHub, gh.path(), "", "", "");
  ASSERT_TRUE(w) << w.err().what();
  auto prs = (*w)->ListPullRequests(bg, "o", "r", nullptr);
  ASSERT_TRUE(prs) << prs.err().what();
  // All three items read; bad text does not fail the list.
  ASSERT_EQ(prs->size(), 3u);
  // The bad byte becomes the three-byte UTF-8 form of U+FFFD, and the text around it is kept.
  EXPECT_EQ((*prs)[0].Title, "a\xEF\xBF\xBD b");
  // The lone surrogate escape is replaced the same way.
  EXPECT_EQ((*prs)[1].Title, "\xEF\xBF\xBD c");
  // The valid bytes pass through unchanged, and the surrogate pair joins into one four-byte UTF-8
  // sequence.
  EXPECT_EQ((*prs)[2].Title, "Caf\xC3\xA9 \xF0\x9F\x9A\x80");
}

}  // namespace
}  // namespace kov::cliwrapper
