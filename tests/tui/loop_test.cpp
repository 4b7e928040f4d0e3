#include <csignal>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/writer.hpp"
#include "errors/kov_error.hpp"
#include "executor/conventions.hpp"
#include "app/app.hpp"
#include "http/http.hpp"
#include "models/errors.hpp"
#include "support/mock_platform.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/tui.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

using ::testing::_;
using ::testing::Return;
using kov::testing::MockPlatform;
using testing::Reply;
using testing::ScriptedPrompts;

const core::Error kInterrupt = prompt::ErrInterrupt();

// The loop over an App connected to a mock platform, with both streams
// captured, the spinner lines kept and reconnection faked.
class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    deps.reconnect = [this](app::App& a) -> core::Error {
      ++reconnects;
      if (reconnectError) return reconnectError;
      a.SetAdapter(platform);
      return {};
    };
    app.SetAdapter(platform);
    app.SetOwnerRepo("owner", "repo");
  }
  // The App's dependencies with the spinner lines kept in spinner.
  app::appDeps quiet() {
    app::appDeps d;
    d.newSpinner = [this](const std::string& text, std::shared_ptr<core::Writer>) {
      return std::make_shared<progress::Spinner>(text, true, spinner);
    };
    return d;
  }
  core::Error run(std::deque<Reply> menu, std::deque<Reply> inputs = {}) {
    prompts.menuReplies = std::move(menu);
    prompts.inputReplies = std::move(inputs);
    return tui::Run(core::Context::Background(), &app, prompts.menusOf(deps), Streams{out, err});
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> t;
    for (const auto& m : prompts.menus) t.push_back(m.message);
    return t;
  }

  kov::testing::TempEnv env;  // nothing here reads the user's files
  ScriptedPrompts prompts;
  std::shared_ptr<core::StringWriter> out = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> err = std::make_shared<core::StringWriter>();
  std::shared_ptr<core::StringWriter> spinner = std::make_shared<core::StringWriter>();
  std::shared_ptr<MockPlatform> platform = std::make_shared<MockPlatform>();
  app::App app{core::Context::Background(), quiet()};
  // Reconnection faked.
  Deps deps;
  int reconnects = 0;
  core::Error reconnectError;
};

TEST_F(Loop, WaysOutAndBackThroughTheMenus) {
  struct Case {
    const char* name;
    std::deque<Reply> menu;
    std::vector<std::string> titles;  // every menu asked, in order
  };
  const Case cases[] = {
      {"exit item", {"[q] Exit"}, {"KOV"}},
      {"interrupt at main", {kInterrupt}, {"KOV"}},
      {"end of input at main", {core::ErrEOF()}, {"KOV"}},
      {"interrupts climb one level each",
       {"[2] Work", "[1] Pull Requests", kInterrupt, kInterrupt, kInterrupt},
       {"KOV", "Work", "Pull Requests", "Work", "KOV"}},
      {"back item", {"[2] Work", "Back", "[q] Exit"}, {"KOV", "Work", "KOV"}},
      {"deep navigation and back",
       {"[5] Account & Auth", "[7] Advanced Auth", "[6] SSH Keys", "Back", "Back", "Back", "[q] Exit"},
       {"KOV", "Account & Auth", "Advanced Auth", "SSH Keys", "Advanced Auth", "Account & Auth", "KOV"}},
  };
  for (const auto& c : cases) {
    prompts.menus.clear();
    EXPECT_FALSE(run(c.menu)) << c.name;
    EXPECT_EQ(titles(), c.titles) << c.name;
  }
  EXPECT_EQ(err->str(), "");
  EXPECT_EQ(out->str(), "");
}

TEST_F(Loop, MenuOptionsCarryTheirShortcuts) {
  EXPECT_FALSE(run({"[1] Dashboard", "Back", "[q] Exit"}));
  ASSERT_EQ(prompts.menus.size(), 3u);
  EXPECT_EQ(prompts.menus[0].options,
            (std::vector<std::string>{"[1] Dashboard", "[2] Work", "[3] Repository", "[4] Delivery",
                                      "[5] Account & Auth", "[6] More", "[q] Exit"}));
  EXPECT_EQ(prompts.menus[1].options.back(), "Back");
}

TEST_F(Loop, AnUnknownChoiceIsReportedAndTheMenuAskedAgain) {
  EXPECT_FALSE(run({"[9] Nothing", "[q] Exit"}));
  EXPECT_EQ(err->str(), "\nError: Could not find selected menu item\n\n");
  EXPECT_EQ(titles(), (std::vector<std::string>{"KOV", "KOV"}));
}

TEST_F(Loop, APromptFailureEndsTheRun) {
  for (std::deque<Reply> menu : {std::deque<Reply>{core::NewError("terminal gone")},
                                 std::deque<Reply>{"[2] Work", core::NewError("terminal gone")}}) {
    auto e = run(menu);
    EXPECT_EQ(std::string(e.what()), "tui prompt failed: terminal gone");
  }
}

TEST_F(Loop, ResultsGoToStandardOutputAndErrorsToStandardError) {
  auto pr = platform->withPR();
  EXPECT_CALL(*pr, List(_, "owner", "repo", _)).WillOnce([](auto&, auto&, auto&, models::PRListOptions o) {
    EXPECT_EQ(o.State.str(), "open");
    EXPECT_EQ(o.Limit, 30);
    models::PullRequest p;
    p.Number = 7;
    p.Title = "Speed up start";
    p.State = models::PRState("open");
    return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>{p});
  });
  EXPECT_CALL(*pr, Get(_, "owner", "repo", 12))
      .WillOnce(Return(core::Result<models::PullRequest>(core::NewError("pull request 12 is gone"))));
  EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[1] List PRs", "[2] View PR"}, {"12"}));
  EXPECT_THAT(out->str(), ::testing::HasSubstr("Speed up start"));
  EXPECT_TRUE(out->str().ends_with("\n\n"));
  EXPECT_THAT(out->str(), ::testing::Not(::testing::HasSubstr("is gone")));
  EXPECT_TRUE(err->str().starts_with("\nError: ")) << err->str();
  EXPECT_THAT(err->str(), ::testing::HasSubstr("pull request 12 is gone"));
  EXPECT_TRUE(err->str().ends_with("\n\n")) << err->str();
  // After an action the same menu is asked again.
  EXPECT_EQ(titles(), (std::vector<std::string>{"KOV", "Work", "Pull Requests", "Pull Requests", "Pull Requests",
                                                "Work", "KOV"}));
}

// Results and errors quote the platform: the terminal gets them without
// escape sequences and with the run's secrets masked.
TEST_F(Loop, ResultsAndErrorsFromThePlatformAreShownCleaned) {
  core::RememberSecret("ghp_loopSecret0123");
  auto pr = platform->withPR();
  EXPECT_CALL(*pr, List(_, "owner", "repo", _)).WillOnce([](auto&, auto&, auto&, auto) {
    models::PullRequest p;
    p.Number = 7;
    p.Title = "Speed\x1b]52;c;cm0gLXJm\x07 up\x1b[2J start";
    p.State = models::PRState("open");
    return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>{p});
  });
  EXPECT_CALL(*pr, Get(_, "owner", "repo", 12))
      .WillOnce(Return(core::Result<models::PullRequest>(
          core::NewError("token ghp_loopSecret0123 refused\x1b]0;owned\x07\x1b[31m"))));
  EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[1] List PRs", "[2] View PR"}, {"12"}));
  core::ForgetSecrets();
  EXPECT_THAT(out->str(), ::testing::HasSubstr("Speed up start"));
  EXPECT_THAT(err->str(), ::testing::HasSubstr("\nError: "));
  EXPECT_THAT(err->str(), ::testing::HasSubstr("token **** refused\n"));
  for (const auto& text : {out->str(), err->str()}) {
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find("owned"), std::string::npos) << text;
    EXPECT_EQ(text.find("ghp_loopSecret0123"), std::string::npos) << text;
  }
}

TEST_F(Loop, AnInterruptedQuestionIsTheActionsErrorAndTheMenuStays) {
  platform->withPR();  // strict: nothing may be called
  EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[9] Add Comment"}, {"12", kInterrupt}));
  EXPECT_EQ(err->str(), "\nError: prompt cancelled: interrupt\n\n");
}

// The interrupt key while an action works cancels the action's context: an
// action that stopped for it says so, one that finished (or failed on its
// own) first keeps its outcome; nothing is run again and the menu stays.
// The program's handling of the key is back afterwards.
TEST_F(Loop, TheInterruptKeyStopsTheRunningActionAndTheMenuStays) {
  struct Case {
    const char* name;
    std::function<core::Result<core::List<models::PullRequest>>(const core::Context&)> list;
    std::string out, err;
  };
  auto pressed = [](const core::Context& ctx) {
    ::raise(SIGINT);
    EXPECT_TRUE(ctx.WaitFor(30 * core::Second));
  };
  models::PullRequest p;
  p.Number = 7;
  p.Title = "Done anyway";
  p.State = models::PRState("open");
  const Case cases[] = {
      {"stopped",
       [&](const core::Context& ctx) {
         pressed(ctx);
         return core::Result<core::List<models::PullRequest>>(core::Errorf("GET /pulls: %w", ctx.Err()));
       },
       "", "\nError: operation cancelled by user\n\n"},
      {"finished first",
       [&](const core::Context& ctx) {
         pressed(ctx);
         return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>{p});
       },
       "Done anyway", ""},
      {"failed on its own",
       [&](const core::Context& ctx) {
         pressed(ctx);
         return core::Result<core::List<models::PullRequest>>(core::MakeError<models::ErrAuth>("github.com", "bad token"));
       },
       "", "bad token"},
  };
  struct sigaction before{};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pr = platform->withPR();
    EXPECT_CALL(*pr, List(_, _, _, _)).WillOnce([&](const core::Context& ctx, auto&&...) { return c.list(ctx); });
    out->clear();
    err->clear();
    prompts.menus.clear();
    reconnects = 0;
    EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[1] List PRs"}));
    EXPECT_EQ(reconnects, 0);
    EXPECT_THAT(out->str(), ::testing::HasSubstr(c.out));
    EXPECT_THAT(err->str(), ::testing::HasSubstr(c.err));
    if (c.out.empty()) {
      EXPECT_EQ(out->str(), "");
    }
    EXPECT_EQ(titles(), (std::vector<std::string>{"KOV", "Work", "Pull Requests", "Pull Requests", "Work", "KOV"}));
  }
  struct sigaction after{};
  ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// An item whose platform cannot be reached says why, asks nothing, and the
// same menu comes back.
TEST_F(Loop, ItemsWithoutAConnectionSayWhyAndStay) {
  app.SetAdapter(nullptr);  // nothing can connect: no host or platform known
  EXPECT_FALSE(run({"[2] Work", "[3] Boards", "[2] View Board", "[7] Run Worker"}));
  EXPECT_EQ(err->str(),
            "\nError: host and platform are required to connect\n\n\nError: host and platform are required to connect\n\n");
  EXPECT_TRUE(prompts.inputs.empty());
  EXPECT_EQ(titles(), (std::vector<std::string>{"KOV", "Work", "Boards", "Boards", "Boards", "Work", "KOV"}));
}

// A refused credential gets one reconnection and one more run; the kind of
// the error decides, never words or digits in its text, and an action that
// changes something is not run a second time.
TEST_F(Loop, OneReconnectionForARefusedCredential) {
  struct Case {
    const char* name;
    const char* item;      // in the pull-request menu
    core::Error failure;   // of the first call
    int reconnects;
    int calls;             // service calls in all
  };
  auto status401 = core::MakeError<http::StatusError>(401, "GET /repos/owner/repo/pulls: 401 Bad credentials");
  const Case cases[] = {
      {"auth error", "[1] List PRs", core::MakeError<models::ErrAuth>("github.com", "bad token"), 1, 2},
      {"auth category", "[1] List PRs", errors::New(errors::ErrorTypeAuth, "token expired"), 1, 2},
      {"HTTP 401", "[1] List PRs", status401, 1, 2},
      {"wrapped HTTP 401", "[1] List PRs", core::Errorf("list failed: %w", status401), 1, 2},
      {"words only", "[1] List PRs", core::NewError("unauthorized"), 0, 1},
      {"digits only", "[1] List PRs", core::NewError("pull request #401 not found"), 0, 1},
      {"other error", "[1] List PRs", core::NewError("timeout"), 0, 1},
      {"after the change", "[1] List PRs", models::AfterChange(core::MakeError<models::ErrAuth>("github.com", "x")),
       0, 1},
      {"a change", "[4] Close PR", core::MakeError<models::ErrAuth>("github.com", "bad token"), 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pr = platform->withPR();
    int calls = 0;
    core::Error failure = c.failure;
    EXPECT_CALL(*pr, List(_, _, _, _)).Times(::testing::AnyNumber()).WillRepeatedly([&](auto&&...) {
      ++calls;
      if (calls == 1) return core::Result<core::List<models::PullRequest>>(failure);
      return core::Result<core::List<models::PullRequest>>(core::List<models::PullRequest>::Empty());
    });
    EXPECT_CALL(*pr, Close(_, _, _, _)).Times(::testing::AnyNumber()).WillRepeatedly([&](auto&&...) {
      ++calls;
      return failure;
    });
    reconnects = 0;
    err->clear();
    EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", c.item}, {"5"}));
    EXPECT_EQ(reconnects, c.reconnects);
    EXPECT_EQ(calls, c.calls);
    if (c.reconnects == 0) EXPECT_THAT(err->str(), ::testing::HasSubstr("Error: "));
  }
}

TEST_F(Loop, AFailedReconnectionShowsTheFirstError) {
  auto pr = platform->withPR();
  EXPECT_CALL(*pr, List(_, _, _, _))
      .WillOnce([](auto&&...) {
        return core::Result<core::List<models::PullRequest>>(
            core::MakeError<models::ErrAuth>("github.com", "token revoked"));
      });
  reconnectError = core::NewError("not authenticated with github.com");
  EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[1] List PRs"}));
  EXPECT_EQ(reconnects, 1);
  EXPECT_THAT(err->str(), ::testing::HasSubstr("auth error for github.com: token revoked"));
}

TEST_F(Loop, ASecondRefusalIsShownAndNotRetried) {
  auto pr = platform->withPR();
  EXPECT_CALL(*pr, List(_, _, _, _)).Times(2).WillRepeatedly([](auto&&...) {
    return core::Result<core::List<models::PullRequest>>(core::MakeError<models::ErrAuth>("github.com", "no"));
  });
  EXPECT_FALSE(run({"[2] Work", "[1] Pull Requests", "[1] List PRs"}));
  EXPECT_EQ(reconnects, 1);
  EXPECT_THAT(err->str(), ::testing::HasSubstr("auth error for github.com: no\n"));
  EXPECT_EQ(err->str().find("Error:"), err->str().rfind("Error:"));  // shown once
}

TEST(Router, BackReturnsTheVeryMenuThatWasLeft) {
  auto r = NewRouterWithCatalog();
  auto main = r->CurrentMenu();
  ASSERT_TRUE(main);
  r->NavigateTo("work");
  EXPECT_EQ(r->CurrentMenu()->Parent, main);
  r->NavigateTo("nowhere");  // no menu: nothing changes
  EXPECT_EQ(r->CurrentMenu()->State, "work");
  EXPECT_TRUE(r->GoBack());
  EXPECT_EQ(r->CurrentMenu(), main);
  EXPECT_FALSE(r->GoBack());
  EXPECT_EQ(r->CurrentMenu(), main);
}

TEST(Router, OptionTexts) {
  struct Case {
    MenuItem item;
    std::string text;
  };
  const Case cases[] = {
      {{"list", "List PRs", "", "list", "1"}, "[1] List PRs"},
      {{"review", "Request Review", "", "review", "r"}, "[r] Request Review"},
      {{"back", "Back", "", "back", "0"}, "Back"},
      {{"x", "Plain", "", "x", ""}, "Plain"},
      {{"zero", "Zero", "", "zero", "0"}, "[0] Zero"},
  };
  std::vector<MenuItem> items;
  for (const auto& c : cases) {
    EXPECT_EQ(optionText(c.item), c.text);
    items.push_back(c.item);
  }
  auto found = findMenuItemByLabel(items, "[r] Request Review");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->ID, "review");
  EXPECT_FALSE(findMenuItemByLabel(items, "Request Review"));
}

}  // namespace
}  // namespace kov::tui
