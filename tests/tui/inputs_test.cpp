/*
 * Exercises the question helpers in tui/inputs through ScriptedPrompts, which serves queued
 * replies and records every question and refusal. The table test gives one reply per question and
 * compares both the answer, rendered as text, and the question asked. Other tests cover asking
 * again after a refused number, returning the refusal as the error when asking again is off, an
 * interrupt that survives error wrapping, host and user choices that fail before asking, and
 * config key completion.
 */
#include <gtest/gtest.h>

#include "core/gofmt.hpp"
#include "tui/inputs.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using testing::Reply;
using testing::ScriptedPrompts;

// Any typed answer as text (lists joined by "|", numbers in decimal).
template <class T>
std::string show(const core::Result<T>& r) {
  // A failure is rendered with an "error: " prefix so errors and values share one expected column.
  if (!r) return "error: " + r.err().what();
  if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    std::string s;
    // Lists are joined with "|"; for example {"bug", "ui"} becomes "bug|ui".
    for (const auto& v : *r) s += (s.empty() ? "" : "|") + v;
    return s;
  } else if constexpr (std::is_same_v<T, bool>) {
    return *r ? "yes" : "no";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return *r;
  } else {
    // Numbers go through std::to_string; the pipeline case prints 9000000000, so that result type
    // must hold values beyond 32 bits.
    return std::to_string(*r);
  }
}

// One question case; reply may be typed text or an error such as an interrupt or end of input, and
// message is the exact prompt text expected.
struct Case {
  const char* name;
  std::function<std::string()> ask;
  Reply reply;
  std::string message;  // the question asked
  std::string want;
};

TEST(Inputs, QuestionsAndTheirAnswers) {
  const auto interrupt = prompt::ErrInterrupt();
  // Titles, numbers and tokens are trimmed, while passwords and key paths are returned as typed.
  // Empty answers take a default: iterations 1, "./" plus the asset name, color "ffffff", the
  // default key path, or the kind's default host, which is empty for an unknown kind. Labels are
  // split on commas with blanks dropped and duplicates kept, and an empty list is an error. A host
  // URL is cut to host and port. A body ends at an empty line. Cancellations come back as "prompt
  // cancelled: ...".
  const Case cases[] = {
      {"title blanks", [] { return show(AskForTitle()); }, "   ", "Enter title:", ""},
      {"title trimmed", [] { return show(AskForTitle()); }, "  Fix it ", "Enter title:", "Fix it"},
      {"pr number", [] { return show(AskForPRNumber()); }, "12", "Enter Pull Request number:", "12"},
      {"pr number blanks", [] { return show(AskForPRNumber()); }, " 12\t", "Enter Pull Request number:", "12"},
      {"pr number negative", [] { return show(AskForPRNumber()); }, "-3", "Enter Pull Request number:", "-3"},
      {"pipeline id", [] { return show(AskForPipelineID()); }, "9000000000", "Enter pipeline ID:", "9000000000"},
      {"job id", [] { return show(AskForJobID()); }, " 77 ", "Enter job ID:", "77"},
      {"iterations default", [] { return show(AskForIterations(1)); }, "", "Enter worker iterations:", "1"},
      {"iterations trimmed", [] { return show(AskForIterations(1)); }, " 5 ", "Enter worker iterations:", "5"},
      {"asset destination default", [] { return show(AskForAssetDestination("tool.tgz")); }, "",
       "Enter destination path:", "./tool.tgz"},
      {"asset destination typed", [] { return show(AskForAssetDestination("tool.tgz")); }, " /tmp/x ",
       "Enter destination path:", "/tmp/x"},
      {"labels", [] { return show(AskForLabels()); }, "bug, ui ,  ,", "Enter labels (comma-separated):", "bug|ui"},
      {"labels duplicates kept", [] { return show(AskForLabels()); }, "a,a", "Enter labels (comma-separated):",
       "a|a"},
      {"labels none", [] { return show(AskForLabels()); }, ",", "Enter labels (comma-separated):",
       "error: no labels provided"},
      {"reviewers none", [] { return show(AskForReviewers()); }, " , ",
       "Enter reviewers (comma-separated usernames):", "error: no reviewers provided"},
      {"assignees", [] { return show(AskForAssignees()); }, "ann,bob",
       "Enter assignees (comma-separated usernames):", "ann|bob"},
      {"label color default", [] { return show(AskForLabelColor()); }, "", "Enter label color (hex, e.g., ff0000):",
       "ffffff"},
      {"branch", [] { return show(AskForBranch("source")); }, "feature", "Enter source branch:", "feature"},
      {"body", [] { return show(AskForBody()); }, "line one\nline two\n",
       "Enter body/description (press Enter twice to finish):", "line one\nline two"},
      {"host default gitlab", [] { return show(AskForHost("gitlab")); }, "",
       "Enter host (optional, press Enter for default gitlab.com):", "gitlab.com"},
      {"host url", [] { return show(AskForHost("gitlab")); }, "https://git.example.com:8443/group/x",
       "Enter host (optional, press Enter for default gitlab.com):", "git.example.com:8443"},
      {"host unknown kind", [] { return show(AskForHost("")); }, "",
       "Enter host (optional, press Enter for default ):", ""},
      {"user optional empty", [] { return show(AskForUserWithDefault("", false)); }, "",
       "Enter username (optional):", ""},
      {"user required empty", [] { return show(AskForUserWithDefault("", true)); }, "", "Enter username:",
       "error: prompt cancelled: refused: Value is required"},
      {"token trimmed", [] { return show(AskForToken()); }, " ghp_abc \n", "Enter authentication token:", "ghp_abc"},
      {"password as typed", [] { return show(AskForPassword()); }, " pass word ", "Enter password:", " pass word "},
      {"key path as typed", [] { return show(AskForPrivateKeyPath()); }, " ~/.ssh/k ",
       "Enter path to SSH private key:", " ~/.ssh/k "},
      {"key path default", [] { return show(AskForPrivateKeyPath()); }, "", "Enter path to SSH private key:",
       "~/.ssh/id_rsa"},
      {"private repo", [] { return show(AskForRepoPrivate()); }, "", "Create as private repository?", "no"},
      {"confirm default yes", [] { return show(AskForConfirm("Go on?", true)); }, "", "Go on?", "yes"},
      {"platform", [] { return show(AskForPlatform()); }, "gitea", "Select Git platform:", "gitea"},
      {"interrupt", [] { return show(AskForGistID()); }, interrupt, "Enter gist ID:",
       "error: prompt cancelled: interrupt"},
      {"end of input", [] { return show(AskForOrgName()); }, core::ErrEOF(), "Enter organization name:",
       "error: prompt cancelled: EOF"},
  };
  for (const auto& c : cases) {
    // Each case gets its own ScriptedPrompts, so its recorded questions start empty.
    ScriptedPrompts prompts;
    prompts.inputReplies = {c.reply};
    EXPECT_EQ(c.ask(), c.want) << c.name;
    // Exactly one question per case: none of these answers is refused and asked again.
    ASSERT_EQ(prompts.inputs.size(), 1u) << c.name;
    EXPECT_EQ(prompts.inputs[0].message, c.message) << c.name;
  }
}

// A typed number that is no number is refused with its own text and the
// same question is asked again, until a number comes.
TEST(Inputs, ABadNumberIsRefusedAndAskedAgain) {
  struct Case {
    const char* name;
    std::function<std::string()> ask;
    // Replies are consumed front to back, one for each time the question is asked.
    std::deque<Reply> replies;
    std::string message;
    std::vector<std::string> refusals;
    std::string want;
  };
  // A refusal carries the parse error text from the integer parser: "abc" is invalid syntax, and a
  // 20-digit number is out of range for the ID. An empty job ID is refused as required. Iterations
  // refuse "0" as well as text, so the count must be at least 1.
  const Case cases[] = {
      {"issue number", [] { return show(AskForIssueNumber()); }, {"abc", " 7 "}, "Enter Issue number:",
       {"invalid issue number: strconv.ParseInt: parsing \"abc\": invalid syntax"}, "7"},
      {"pr number twice", [] { return show(AskForPRNumber()); }, {"1 2", "#3", "3"}, "Enter Pull Request number:",
       {"invalid PR number: strconv.ParseInt: parsing \"1 2\": invalid syntax",
        "invalid PR number: strconv.ParseInt: parsing \"#3\": invalid syntax"},
       "3"},
      {"pipeline id too big", [] { return show(AskForPipelineID()); }, {"99999999999999999999", "4"},
       "Enter pipeline ID:",
       {"invalid pipeline ID: strconv.ParseInt: parsing \"99999999999999999999\": value out of range"}, "4"},
      {"ssh key id", [] { return show(AskForSSHKeyID()); }, {"x", "12"}, "Enter SSH key ID:",
       {"invalid SSH key ID: strconv.ParseInt: parsing \"x\": invalid syntax"}, "12"},
      {"job id empty", [] { return show(AskForJobID()); }, {"", "5"}, "Enter job ID:", {"Value is required"}, "5"},
      {"iterations zero then text", [] { return show(AskForIterations(1)); }, {"0", "abc", "2"},
       "Enter worker iterations:", {"invalid iteration count", "invalid iteration count"}, "2"},
      {"refused then interrupted", [] { return show(AskForIssueNumber()); }, {"abc", prompt::ErrInterrupt()},
       "Enter Issue number:", {"invalid issue number: strconv.ParseInt: parsing \"abc\": invalid syntax"},
       "error: prompt cancelled: interrupt"},
  };
  for (const auto& c : cases) {
    ScriptedPrompts prompts;
    // With reaskRefused set, a refused reply leads to the same question again instead of ending
    // the call with an error.
    prompts.reaskRefused = true;
    prompts.inputReplies = c.replies;
    EXPECT_EQ(c.ask(), c.want) << c.name;
    EXPECT_EQ(prompts.refusals, c.refusals) << c.name;
    // Asking once per reply shows every reply was used; in the last case the interrupt ends the
    // loop after one refusal and becomes the error.
    ASSERT_EQ(prompts.inputs.size(), c.replies.size()) << c.name;
    for (const auto& q : prompts.inputs) EXPECT_EQ(q.message, c.message) << c.name;
  }
}

// A prompt function that does not ask again hands the refusal back as the
// question's error.
TEST(Inputs, ARefusedNumberIsTheErrorWhenNotAskedAgain) {
  // Without asking again, the first refusal becomes the error, wrapped as "prompt cancelled:
  // refused: ..." around the parse error.
  ScriptedPrompts prompts;
  prompts.inputReplies = {"abc"};
  EXPECT_EQ(show(AskForIssueNumber()),
            "error: prompt cancelled: refused: invalid issue number: strconv.ParseInt: parsing \"abc\": invalid syntax");
}

// The answer is wrapped in "prompt cancelled", yet core::Is must still find ErrInterrupt beneath
// it so callers can tell an interrupt from other failures.
TEST(Inputs, AnInterruptStillCountsAsOneThroughTheWrapping) {
  ScriptedPrompts prompts;
  prompts.inputReplies = {prompt::ErrInterrupt()};
  auto r = AskForPRNumber();
  ASSERT_FALSE(r);
  EXPECT_TRUE(core::Is(r.err(), prompt::ErrInterrupt()));
}

TEST(Inputs, EmptyChoicesFailWithoutAsking) {
  // A null map and an empty map give the same error, as does an empty user list, and none of them
  // asks a question.
  ScriptedPrompts prompts;
  EXPECT_EQ(show(AskForHostFromList(nullptr)), "error: no hosts provided");
  authstore::HostAuthMap none;
  EXPECT_EQ(show(AskForHostFromList(&none)), "error: no hosts provided");
  EXPECT_EQ(show(AskForUserFromList({})), "error: no users provided");
  EXPECT_TRUE(prompts.inputs.empty());
}

// Completion matches by prefix and is case-sensitive ("E" finds nothing); empty input returns all
// six keys in a fixed order.
TEST(Inputs, ConfigKeysComplete) {
  struct Case {
    const char* typed;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"e", {"editor"}},
      {"p", {"prompt"}},
      {"", {"output", "editor", "browser", "remote", "color", "prompt"}},
      {"E", {}},
      {"x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(configKeyCompletions(c.typed), c.want) << c.typed;
}

}  // namespace
}  // namespace kov::tui
