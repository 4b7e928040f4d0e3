/*
 * Tests the confirmation prompts of Interactive. FakeAsk replaces prompt::AskOne with a scripted
 * function for the life of one object: it records each confirm question and its default, then
 * returns the next scripted answer or error. withOutput gives each Interactive a fresh
 * StringWriter so that the printed warning can be compared. The tests cover the warning each
 * destructive action prints before asking, the account-switch wording, how an interrupt, end of
 * input and a missing terminal become errors, and, through the real prompt on a pipe, that Enter
 * alone answers no.
 */
#include <gtest/gtest.h>

#include "interactive/interactive.hpp"
#include "support/pty.hpp"

namespace kov::interactive {
namespace {

// Replaces the prompt facility's AskOne for one test: records the questions
// and answers them from a script.
class FakeAsk {
 public:
  explicit FakeAsk(std::vector<core::Result<bool>> answers) : answers_(std::move(answers)) {
    // The current function is saved before it is replaced so that the destructor can restore it.
    // The lambda captures this, so the object must outlive every prompt asked while it is
    // installed.
    saved_ = prompt::AskOne;
    prompt::AskOne = [this](const prompt::Prompt& p, prompt::Answer& a, const prompt::AskOptions&) -> core::Error {
      // std::get throws if anything other than a Confirm is asked.
      const auto& c = std::get<prompt::Confirm>(p);
      questions.push_back(c.Message);
      defaults.push_back(c.Default);
      EXPECT_FALSE(a.Yes);  // a fresh "no" before asking
      // Answers are taken in order: the first question takes answers_[0]. at() throws when more
      // questions are asked than were scripted.
      auto next = answers_.at(questions.size() - 1);
      // A scripted error is returned in place of an answer, and a.Yes stays false.
      if (!next.ok()) return next.err();
      a.Yes = *next;
      return {};
    };
  }
  ~FakeAsk() { prompt::AskOne = saved_; }
  std::vector<std::string> questions;
  std::vector<bool> defaults;

 private:
  std::vector<core::Result<bool>> answers_;
  prompt::AskOneFunc saved_;
};

// out is taken by reference so that the caller keeps the writer and can read back what the
// Interactive printed.
Interactive withOutput(std::shared_ptr<core::StringWriter>& out) {
  out = std::make_shared<core::StringWriter>();
  Interactive i;
  i.Out = out;
  return i;
}

TEST(Interactive, DestructiveConfirmationsWarnThenAsk) {
  struct Case {
    std::function<core::Result<bool>(Interactive&)> ask;
    std::string warning;
  };
  const Case cases[] = {
      {[](Interactive& i) { return i.ConfirmPRClose(12, ""); }, "⚠️  Close PR #12\n"},
      {[](Interactive& i) { return i.ConfirmPRClose(12, "done"); }, "⚠️  Close PR #12 with comment: done\n"},
      {[](Interactive& i) { return i.ConfirmPRMerge(7, "squash", true); },
       "⚠️  Merge PR #7 using squash method (branch will be deleted)\n"},
      {[](Interactive& i) { return i.ConfirmPRMerge(7, "merge", false); },
       "⚠️  Merge PR #7 using merge method (branch will be preserved)\n"},
      {[](Interactive& i) { return i.ConfirmIssueClose(3, ""); }, "⚠️  Close issue #3\n"},
      {[](Interactive& i) { return i.ConfirmIssueClose(3, "dup"); }, "⚠️  Close issue #3 with comment: dup\n"},
      {[](Interactive& i) { return i.ConfirmReleaseDelete("v1.0"); },
       "⚠️  Delete release v1.0 (this cannot be undone)\n"},
      {[](Interactive& i) { return i.ConfirmCICancel(9876543210); }, "⚠️  Cancel pipeline 9876543210\n"},
      {[](Interactive& i) { return i.ConfirmLogout("gitlab.com", false); }, "⚠️  Logout from gitlab.com\n"},
      {[](Interactive& i) { return i.ConfirmLogout("ignored", true); }, "⚠️  Logout from all platforms\n"},
  };
  for (const auto& c : cases) {
    // Each case answers yes once. The checks also require exactly one question, always the same
    // sentence, with a default of no.
    FakeAsk fake({true});
    std::shared_ptr<core::StringWriter> out;
    auto i = withOutput(out);
    auto r = c.ask(i);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(*r);
    // The warning is written to Out before the question. For a merge, its note depends on the
    // delete-branch flag.
    EXPECT_EQ(out->str(), c.warning);
    EXPECT_EQ(fake.questions, std::vector<std::string>{"Are you sure you want to proceed?"});
    EXPECT_EQ(fake.defaults, std::vector<bool>{false});
  }
}

TEST(Interactive, AccountSwitchAsksTheSentenceItself) {
  {
    FakeAsk fake({false});
    std::shared_ptr<core::StringWriter> out;
    auto i = withOutput(out);
    // The arguments are host, new account, then current account. The question names them from
    // current to new, and no warning is printed.
    auto r = i.ConfirmAuthSwitch("github.com", "ann", "bob");
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(*r);
    EXPECT_EQ(fake.questions, std::vector<std::string>{"Switch active account on github.com from bob to ann"});
    EXPECT_EQ(out->str(), "");
  }
  FakeAsk fake({true});
  std::shared_ptr<core::StringWriter> out;
  auto i = withOutput(out);
  // With an empty current account the wording changes to Set ... to ann.
  ASSERT_TRUE(i.ConfirmAuthSwitch("github.com", "ann", "").ok());
  EXPECT_EQ(fake.questions, std::vector<std::string>{"Set active account on github.com to ann"});
}

TEST(Interactive, InterruptBecomesCancelledByUserAndOtherErrorsPassThrough) {
  {
    // The interrupt is replaced, not wrapped, by a plain cancellation error (Is no longer matches
    // it). The warning has already been printed by then.
    FakeAsk fake({core::Result<bool>(prompt::ErrInterrupt())});
    std::shared_ptr<core::StringWriter> out;
    auto i = withOutput(out);
    auto r = i.ConfirmReleaseDelete("v1");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.err().what(), "operation cancelled by user");
    EXPECT_FALSE(core::Is(r.err(), prompt::ErrInterrupt()));
    EXPECT_EQ(out->str(), "⚠️  Delete release v1 (this cannot be undone)\n");
  }
  // The end of input on a terminal (Ctrl-D) passes through.
  {
    FakeAsk fake({core::Result<bool>(core::ErrEOF())});
    std::shared_ptr<core::StringWriter> out;
    auto i = withOutput(out);
    // With a pseudo-terminal as IO, input counts as a terminal, so ErrEOF passes through
    // unchanged.
    testing::Pty pty;
    i.IO = prompt::Stdio{pty.slave(), pty.slave()};
    auto r = i.Confirm("Go?");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(core::Is(r.err(), core::ErrEOF()));
  }
  // Without a terminal there is no one to answer: the error names the flag
  // that skips the question.
  struct Case {
    std::string skipWith, want;
  };
  // When SkipWith is left unset, the message names --yes.
  for (const Case& c : {Case{"", "--yes"}, Case{"--force", "--force"}}) {
    FakeAsk fake({core::Result<bool>(core::ErrEOF())});
    std::shared_ptr<core::StringWriter> out;
    auto i = withOutput(out);
    int p[2];
    // A pipe is not a terminal, so ErrEOF is turned into the message naming the flag and no longer
    // matches ErrEOF.
    ASSERT_EQ(pipe(p), 0);
    i.IO = prompt::Stdio{p[0], p[1]};
    if (!c.skipWith.empty()) i.SkipWith = c.skipWith;
    auto r = i.ConfirmLogout("github.com", false);
    close(p[0]);
    close(p[1]);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.err().what(), "cannot ask for confirmation: standard input is not a terminal (use " + c.want +
                                  " to proceed without asking)");
    EXPECT_FALSE(core::Is(r.err(), core::ErrEOF()));
  }
}

TEST(Interactive, EnterAloneAnswersNo) {
  // Through the real prompt reading a piped empty line.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // The pipe holds one newline and its write end is closed, so the prompt reads an empty line and
  // then end of input.
  ASSERT_EQ(write(p[1], "\n", 1), 1);
  close(p[1]);
  int saved = dup(0);
  dup2(p[0], 0);
  close(p[0]);
  auto devnull = fopen("/dev/null", "w");
  int savedOut = dup(1);
  // Standard output goes to /dev/null so that the prompt's text stays out of the test log.
  dup2(fileno(devnull), 1);
  auto i = New();
  auto r = i.Confirm("Proceed?");
  // Both descriptors are restored before any assertion can return early.
  dup2(saved, 0);
  dup2(savedOut, 1);
  close(saved);
  close(savedOut);
  fclose(devnull);
  ASSERT_TRUE(r.ok()) << r.err().what();
  // An empty answer takes the confirmation's default of no.
  EXPECT_FALSE(*r);
}

}  // namespace
}  // namespace kov::interactive
