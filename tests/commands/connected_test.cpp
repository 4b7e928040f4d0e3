// The connected work of the commands, as both front ends call it: the
// command line's Connected writes the result lines and prints records; the
// terminal UI's keeps the record or text and writes nothing on the App's
// streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <any>
#include <functional>

#include "commands/items.hpp"
#include "commands/pr.hpp"
#include "core/iostreams.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "output/format.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"

namespace kov::commands {
namespace {

using ::testing::_;
using ::testing::Return;
using kov::testing::MockPlatform;
using kov::testing::MockPRService;

models::PullRequest aPR() {
  models::PullRequest p;
  p.Number = 5;
  p.Title = "Fix the frobnicator";
  return p;
}

class Work : public ::testing::Test {
 protected:
  // An App on streams of its own, connected to the platform, printing JSON.
  std::shared_ptr<app::App> appOn(std::shared_ptr<MockPlatform> platform) {
    auto session = std::make_shared<app::Session>();
    session->IO = core::IOStreams::ForTest();
    app::appDeps deps;
    // The spinner lines go nowhere: the streams hold only what is printed.
    deps.newSpinner = [](const std::string& text, std::shared_ptr<core::Writer>) {
      return std::make_shared<progress::Spinner>(text, true, std::make_shared<core::StringWriter>());
    };
    auto a = std::make_shared<app::App>(core::Context::Background(), deps, session);
    a->SetPrinter(output::NewPrinter("json", session->IO->Out, false));
    a->SetAdapter(std::move(platform));
    a->SetOwnerRepo("o", "r");
    return a;
  }

  kov::testing::TempEnv env;
};

// Each case: the work, what the command line writes on standard output,
// and the kind of value the terminal UI keeps ("" none).
struct Case {
  const char* name;
  std::function<void(MockPRService&)> expect;
  std::function<core::Error(Connected&)> work;
  std::string printed;  // a part of the command line's output ("" when none is written)
  const char* kept;
};

std::string keptKind(const std::any& v) {
  if (!v.has_value()) return "";
  if (v.type() == typeid(models::PullRequest)) return "pr";
  if (v.type() == typeid(models::Comment)) return "comment";
  if (v.type() == typeid(std::string)) return "text:" + std::any_cast<std::string>(v);
  return v.type().name();
}

TEST_F(Work, TheCommandLinePrintsWhatTheTerminalUIKeeps) {
  const Case cases[] = {
      {"view", [](MockPRService& pr) { EXPECT_CALL(pr, Get(_, "o", "r", 5)).WillOnce(Return(aPR())); },
       [](Connected& r) { return RunPRView(r, NumberOptions{5}); }, "Fix the frobnicator", "pr"},
      {"merge",
       [](MockPRService& pr) { EXPECT_CALL(pr, Merge(_, "o", "r", 5, _)).WillOnce(Return(core::Error())); },
       [](Connected& r) { return RunPRMerge(r, PRMergeOptions{{5}}); }, "✓ Pull request #5 merged using merge\n",
       ""},
      {"diff",
       [](MockPRService& pr) {
         EXPECT_CALL(pr, Diff(_, "o", "r", 5)).WillOnce(Return(core::Result<std::string>(std::string("+a"))));
       },
       [](Connected& r) { return RunPRDiff(r, NumberOptions{5}); }, "+a\n", "text:+a"},
      {"comment",
       [](MockPRService& pr) {
         EXPECT_CALL(pr, AddComment(_, "o", "r", 5, "lgtm")).WillOnce(Return(models::Comment{}));
       },
       [](Connected& r) {
         ItemCommentOptions o{{5}};
         o.Body = "lgtm";
         return RunItemComment(r, PRKind(), o);
       },
       "✓ Comment added to PR #5\n", "comment"},
      {"close", [](MockPRService& pr) { EXPECT_CALL(pr, Close(_, "o", "r", 5)).WillOnce(Return(core::Error())); },
       [](Connected& r) { return RunItemClose(r, PRKind(), ItemCloseOptions{{5}}); }, "✓ Pull request #5 closed\n",
       ""},
  };
  for (const auto& c : cases) {
    for (bool keeps : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keeps ? " (kept)" : " (printed)"));
      auto platform = std::make_shared<MockPlatform>();
      c.expect(*platform->withPR());
      auto a = appOn(platform);
      std::any value;
      Connected r = keeps ? Connected(core::Context::Background(), *a, &value) : Connected(core::Context::Background(), *a);
      auto err = c.work(r);
      ASSERT_FALSE(err) << err.what();
      const auto out = core::IOStreams::Collected(a->IO()->Out);
      const auto errOut = core::IOStreams::Collected(a->IO()->ErrOut);
      if (keeps) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(errOut, "");
        EXPECT_EQ(keptKind(value), c.kept);
      } else {
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_FALSE(value.has_value());
      }
    }
  }
}

TEST_F(Work, AFailureKeepsNothing) {
  auto platform = std::make_shared<MockPlatform>();
  EXPECT_CALL(*platform->withPR(), Get(_, "o", "r", 5)).WillOnce(Return(core::Result<models::PullRequest>(
                                                                  core::NewError("404 Not Found"))));
  auto a = appOn(platform);
  std::any value;
  Connected r(core::Context::Background(), *a, &value);
  auto err = RunPRView(r, NumberOptions{5});
  ASSERT_TRUE(err);
  EXPECT_NE(err.what().find("404 Not Found"), std::string::npos) << err.what();
  EXPECT_FALSE(value.has_value());
}

// The lines only the command line writes: result lines, content, notices
// and the printer's success notice.
TEST_F(Work, TheTerminalUIWritesNoneOfTheCommandLinesLines) {
  auto platform = std::make_shared<MockPlatform>();
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps ? "kept" : "printed");
    auto a = appOn(platform);
    std::any value;
    Connected r = keeps ? Connected(core::Context::Background(), *a, &value) : Connected(core::Context::Background(), *a);
    r.out("✓ Done\n");
    r.content("+a\n");
    r.notice("Using repository: o/r");
    r.success("Mirror sync queued");
    const auto out = core::IOStreams::Collected(a->IO()->Out);
    const auto errOut = core::IOStreams::Collected(a->IO()->ErrOut);
    if (keeps) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(errOut, "");
    } else {
      EXPECT_EQ(out.rfind("✓ Done\n+a\n", 0), 0u) << out;
      EXPECT_NE(out.find("Mirror sync queued"), std::string::npos) << out;
      EXPECT_EQ(errOut, "Using repository: o/r\n");
    }
    EXPECT_FALSE(value.has_value());
  }
}

}  // namespace
}  // namespace kov::commands
