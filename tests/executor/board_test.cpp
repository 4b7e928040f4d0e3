/*
 * Tests the board executors (list, view, items, add-issue, move, next) and the worker loop against
 * a strict mock board service. They check that owner, repository and options reach the service as
 * given, that service errors come back unchanged, and how the worker picks, moves, comments on and
 * closes items. The fixture wires a BoardPlatform into an app whose default owner is "owner" and
 * default repository is "repo", so an empty owner argument resolves to those. Worker runs go
 * through a helper that records each requested wait instead of sleeping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cli/runner.hpp"
#include "core/gofmt.hpp"
#include "executor/board.hpp"
#include "models/errors.hpp"
#include "support/mock_platform.hpp"

namespace kov::executor {
namespace {

using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using testing::MockPlatform;
using service::Str;

// Each method mirrors a BoardService call so tests can set expectations on it; wrapped in
// StrictMock below, any call without an expectation fails the test.
class MockBoardService : public service::BoardService {
 public:
  MOCK_METHOD(core::Error, AddIssue, (const core::Context&, Str, Str, Str, std::int64_t), (override));
  MOCK_METHOD(core::Result<models::Board>, Get, (const core::Context&, Str, Str, Str), (override));
  MOCK_METHOD(core::Result<core::List<models::BoardItem>>, Items,
              (const core::Context&, Str, Str, Str, models::BoardItemListOptions), (override));
  MOCK_METHOD(core::Result<core::List<models::Board>>, List, (const core::Context&, Str, Str, models::BoardListOptions),
              (override));
  MOCK_METHOD(core::Error, MoveItem, (const core::Context&, Str, Str, Str, Str, models::BoardMoveOptions),
              (override));
};

// A mock platform that serves boards too.
class BoardPlatform : public MockPlatform {
 public:
  // The pointer keeps the mock type so tests can set expectations, while Board() hands the same
  // object out as the plain service interface.
  std::shared_ptr<MockBoardService> boards = std::make_shared<::testing::StrictMock<MockBoardService>>();
  std::shared_ptr<service::BoardService> Board() override { return boards; }
};

// The title is derived from the id. Owner and repo default to empty, and the worker then addresses
// the item's issue in the app's default owner and repository. A number of 0 marks an item with no
// issue, so the worker skips commenting and closing for it.
models::BoardItem item(std::string id, std::int64_t number, std::string status, std::string owner = "",
                       std::string repo = "") {
  models::BoardItem it;
  it.ID = std::move(id);
  it.Number = number;
  it.Title = "Item " + it.ID;
  it.Status = std::move(status);
  it.Owner = std::move(owner);
  it.Repo = std::move(repo);
  return it;
}

// Wraps the items in a successful result so Return and the lambdas can hand it to the mock.
core::Result<core::List<models::BoardItem>> items(std::vector<models::BoardItem> v) {
  return core::List<models::BoardItem>(std::move(v));
}

// A successful AddComment reply; only its success matters to the worker, not its contents.
models::Comment aComment() {
  models::Comment c;
  c.ID = 1;
  return c;
}

class BoardExecutors : public ::testing::Test {
 protected:
  // The app gets its board service only through this adapter; a test that builds its own app
  // without it sees "not connected to a platform".
  void SetUp() override {
    app.SetAdapter(platform);
    app.SetOwnerRepo("owner", "repo");
  }

  // A worker run whose waits are recorded and take no time, unless the
  // options bring a wait of their own.
  core::Error run(const core::Context& c, WorkerRunOptions w) {
    // Only a missing Wait is replaced. The replacement records the duration and returns at once,
    // yielding true only when the context already carries an error.
    if (!w.Wait) {
      w.Wait = [this](const core::Context& ctx, core::Duration d) {
        waits.push_back(d);
        return static_cast<bool>(ctx.Err());
      };
    }
    return ExecuteWorkerRun(c, app, std::move(w));
  }

  std::shared_ptr<BoardPlatform> platform = std::make_shared<BoardPlatform>();
  // Valid for as long as platform holds the mock, which is the fixture's whole lifetime.
  MockBoardService& boards = *platform->boards;
  app::App app{core::Context::Background(), app::appDeps{}};
  core::Context ctx = core::Context::Background();
  // Every duration the worker asked to wait, in order, for the interval checks.
  std::vector<core::Duration> waits;
};

TEST_F(BoardExecutors, PassOwnerRepositoryAndOptionsThrough) {
  // The option's repo replaces the default "repo" in the service call, while the empty owner falls
  // back to "owner".
  models::BoardListOptions listOpts{"", "other-repo", 5};
  EXPECT_CALL(boards, List(_, "owner", "other-repo", _)).WillOnce([](auto&, auto&, auto&, models::BoardListOptions o) {
    EXPECT_EQ(o.Repo, "other-repo");
    EXPECT_EQ(o.Limit, 5);
    return core::Result<core::List<models::Board>>(core::List<models::Board>::Empty());
  });
  ASSERT_TRUE(ExecuteBoardList(ctx, app, "", listOpts));

  // An explicit owner "team" replaces the default owner, but the repository stays the default
  // "repo".
  EXPECT_CALL(boards, Get(_, "team", "repo", "7")).WillOnce(Return(models::Board{.ID = "7"}));
  auto b = ExecuteBoardView(ctx, app, "team", "7");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ID, "7");

  // Limit 3 and a blank query pass through untouched, unlike ExecuteBoardNext, which replaces a
  // blank query.
  EXPECT_CALL(boards, Items(_, "owner", "repo", "7", _)).WillOnce([](auto&, auto&, auto&, auto&, auto o) {
    EXPECT_EQ(o.Limit, 3);
    EXPECT_EQ(o.Query, "  ");  // unchanged, even blank
    return items({});
  });
  ASSERT_TRUE(ExecuteBoardItems(ctx, app, "", "7", {3, "  "}));

  EXPECT_CALL(boards, AddIssue(_, "owner", "repo", "7", 12)).WillOnce(Return(core::Error{}));
  // Executors that return only an error give a false error on success.
  EXPECT_FALSE(ExecuteBoardAddIssue(ctx, app, "", "7", 12));

  // The item id is passed as the string "12"; the options {"4", "Doing"} arrive as ListID "4" and
  // Status "Doing".
  EXPECT_CALL(boards, MoveItem(_, "owner", "repo", "7", "12", _)).WillOnce([](auto&, auto&, auto&, auto&, auto&, auto o) {
    EXPECT_EQ(o.Status, "Doing");
    EXPECT_EQ(o.ListID, "4");
    return core::Error{};
  });
  EXPECT_FALSE(ExecuteBoardMove(ctx, app, "", "7", "12", {"4", "Doing"}));
}

// The error keeps its identity: core::Is still matches it and the message is unchanged.
TEST_F(BoardExecutors, ServiceErrorsComeBackUnchanged) {
  core::Error boom = core::NewError("boom");
  EXPECT_CALL(boards, Get(_, _, _, _)).WillOnce(Return(boom));
  auto b = ExecuteBoardView(ctx, app, "", "1");
  ASSERT_FALSE(b);
  EXPECT_TRUE(core::Is(b.err(), boom));
  EXPECT_EQ(std::string(b.err().what()), "boom");
}

// An app without an adapter fails before any service call, with a fixed message.
TEST_F(BoardExecutors, WithoutABoardServiceNothingIsCalled) {
  app::App bare{core::Context::Background(), app::appDeps{}};
  auto r = ExecuteBoardItems(ctx, bare, "o", "1", {});
  ASSERT_FALSE(r);
  EXPECT_EQ(std::string(r.err().what()), "not connected to a platform");
}

// One row per case: the query given, the query the service must see, the move target, whether a
// MoveItem call is expected, and the status expected on the returned item.
struct NextCase {
  const char* name;
  std::string query, wantQuery;
  models::BoardMoveOptions target;
  bool wantMove;
  std::string wantStatus;
};

TEST_F(BoardExecutors, NextListsWithTheDefaultQueryAndMovesToATarget) {
  const NextCase cases[] = {
      {"blank query, no target", "   ", "is:open -status:Done", {}, false, "Todo"},
      {"empty query", "", "is:open -status:Done", {}, false, "Todo"},
      {"own query kept as is", " status:Todo #3 ", " status:Todo #3 ", {}, false, "Todo"},
      {"status target", "", "is:open -status:Done", {"", "Done"}, true, "Done"},
      {"list id only keeps the old status", "", "is:open -status:Done", {"9", ""}, true, "Todo"},
      {"blank target moves nothing", "", "is:open -status:Done", {"  ", " "}, false, "Todo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two items come back and "a", the first, is always the one picked and moved.
    EXPECT_CALL(boards, Items(_, "owner", "repo", "5", _)).WillOnce([&](auto&, auto&, auto&, auto&, auto o) {
      EXPECT_EQ(o.Query, c.wantQuery);
      EXPECT_EQ(o.Limit, 30);
      return items({item("a", 1, "Todo"), item("b", 2, "Todo")});
    });
    if (c.wantMove) {
      EXPECT_CALL(boards, MoveItem(_, "owner", "repo", "5", "a", _)).WillOnce([&](auto&, auto&, auto&, auto&, auto&, auto o) {
        EXPECT_EQ(o.Status, c.target.Status);
        EXPECT_EQ(o.ListID, c.target.ListID);
        return core::Error{};
      });
    }
    // 30 is the limit passed to the service.
    auto got = ExecuteBoardNext(ctx, app, "", "5", 30, c.query, c.target);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->ID, "a");
    EXPECT_EQ(got->Status, c.wantStatus);
    ::testing::Mock::VerifyAndClearExpectations(&boards);
  }
}

// An empty board is an error, not an empty result; a failed move returns the move's own error
// instead of the item.
TEST_F(BoardExecutors, NextFailsOnAnEmptyBoardAndOnAFailedMove) {
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({})));
  auto empty = ExecuteBoardNext(ctx, app, "", "5", 30, "", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(std::string(empty.err().what()), "no matching board items found");

  core::Error refused = core::NewError("lane gone");
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("a", 1, "Todo")})));
  EXPECT_CALL(boards, MoveItem(_, _, _, _, "a", _)).WillOnce(Return(refused));
  auto moved = ExecuteBoardNext(ctx, app, "", "5", 30, "", {"", "Done"});
  ASSERT_FALSE(moved);
  EXPECT_TRUE(core::Is(moved.err(), refused));
}

// --- the worker ---

TEST_F(BoardExecutors, WorkerPicksMovesCommentsAndClosesEachIteration) {
  // The issue service mock, used here for the comment and close steps.
  auto issues = platform->withIssue();
  std::vector<models::BoardItem> shown;
  {
    // Each iteration's lookup, move, comment and close must happen in that order, one iteration
    // after another.
    InSequence order;
    for (int n : {1, 2, 3}) {
      std::string id = core::Sprintf("%d", n);
      EXPECT_CALL(boards, Items(_, "owner", "repo", "B", _))
          .WillOnce(Return(items({item(id, n, "Todo", n == 2 ? "other" : "", n == 2 ? "place" : "")})));
      EXPECT_CALL(boards, MoveItem(_, "owner", "repo", "B", id, _)).WillOnce(Return(core::Error{}));
      std::string o = n == 2 ? "other" : "owner", r = n == 2 ? "place" : "repo";
      EXPECT_CALL(*issues, AddComment(_, o, r, n, "picked up")).WillOnce(Return(aComment()));
      EXPECT_CALL(*issues, Close(_, o, r, n)).WillOnce(Return(core::Error{}));
    }
  }
  WorkerRunOptions w;
  w.Board = "B";
  w.Iterations = 3;
  w.Interval = core::Second;
  w.Limit = 30;
  w.Status = "Doing";
  w.Comment = "picked up";
  w.CloseIssue = true;
  // OnItem sees each item after it is moved, so its Status is already w.Status.
  w.OnItem = [&](const models::BoardItem& it) {
    shown.push_back(it);
    return core::Error{};
  };
  EXPECT_FALSE(run(ctx, w));
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& it : shown) EXPECT_EQ(it.Status, "Doing");
  // Three iterations with a one-second interval give two waits; no wait follows the last
  // iteration.
  EXPECT_EQ(waits, (std::vector<core::Duration>{core::Second, core::Second}));  // never after the last
}

// Iterations 0 runs exactly once. The second run shows that a negative interval is replaced by one
// minute.
TEST_F(BoardExecutors, WorkerDefaultsToOneIterationAndAMinute) {
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("1", 0, "")})));
  WorkerRunOptions w;
  w.Board = "B";
  EXPECT_FALSE(run(ctx, w));  // Iterations 0: one, no wait
  EXPECT_TRUE(waits.empty());

  // Distinct items on each lookup, so the second iteration is not a repeat.
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("1", 0, "")}))).WillOnce(Return(items({item("2", 0, "")})));
  w.Iterations = 2;
  w.Interval = core::Duration(-5);
  EXPECT_FALSE(run(ctx, w));
  EXPECT_EQ(waits, (std::vector<core::Duration>{core::Minute}));
}

// With DryRun, no move, comment or close happens even though Status, Comment and CloseIssue are
// set; the strict mocks fail on any such call.
TEST_F(BoardExecutors, WorkerDryRunShowsAndChangesNothing) {
  platform->withIssue();  // strict: any call fails the test
  struct Case {
    const char* name;
    bool stopOnEmpty;
    std::string wantErr;
  };
  for (const Case& c : {Case{"stop on empty ends quietly", true, ""},
                        Case{"otherwise the repeat is an error", false,
                             "worker selected duplicate board item 1 without advancing state"}}) {
    SCOPED_TRACE(c.name);
    // Only two of the five iterations look up: the second lookup returns the same item 1 again and
    // ends the run.
    EXPECT_CALL(boards, Items(_, _, _, _, _)).Times(2).WillRepeatedly(Return(items({item("1", 4, "")})));
    std::vector<std::string> statuses;
    WorkerRunOptions w;
    w.Board = "B";
    w.Iterations = 5;
    w.DryRun = true;
    w.StopOnEmpty = c.stopOnEmpty;
    w.Status = "Done";
    w.Comment = "x";
    w.CloseIssue = true;
    w.OnItem = [&](const models::BoardItem& it) {
      statuses.push_back(it.Status);
      return core::Error{};
    };
    auto err = run(ctx, w);
    // StopOnEmpty turns the repeated item into a quiet stop; without it, the run fails naming the
    // item's id.
    EXPECT_EQ(err ? std::string(err.what()) : "", c.wantErr);
    EXPECT_FALSE(core::As<models::ErrAfterChange>(err)) << "a dry run changed nothing";
    // OnItem runs once, and the status it sees is "dry-run" rather than the target "Done".
    EXPECT_EQ(statuses, std::vector<std::string>{"dry-run"});
    ::testing::Mock::VerifyAndClearExpectations(&boards);
  }
}

TEST_F(BoardExecutors, WorkerOnAnEmptyBoard) {
  // One lookup per run across both runs below.
  EXPECT_CALL(boards, Items(_, _, _, _, _)).Times(2).WillRepeatedly(Return(items({})));
  WorkerRunOptions w;
  w.Board = "B";
  w.StopOnEmpty = true;
  // With StopOnEmpty an empty board ends the run without error; without it, the run fails with the
  // same message as ExecuteBoardNext.
  EXPECT_FALSE(run(ctx, w));
  w.StopOnEmpty = false;
  auto err = run(ctx, w);
  ASSERT_TRUE(err);
  EXPECT_EQ(std::string(err.what()), "no matching board items found");
}

TEST_F(BoardExecutors, WorkerSkipsIssueStepsForItemsWithoutNumberAndStopsOnCallbackError) {
  platform->withIssue();  // strict: no comment or close may happen
  // With number 0 the comment and close are skipped. With Status empty no MoveItem is made either,
  // which the strict board mock enforces.
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("note", 0, "Todo")})));
  WorkerRunOptions w;
  w.Board = "B";
  w.Comment = "c";
  w.CloseIssue = true;
  EXPECT_FALSE(run(ctx, w));

  core::Error broken = core::NewError("broken pipe");
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("7", 7, "Todo")})));
  // A callback error ends the run as is. Nothing changed, so it is not wrapped as ErrAfterChange.
  w.OnItem = [&](const models::BoardItem&) { return broken; };
  auto err = run(ctx, w);
  EXPECT_TRUE(core::Is(err, broken));
  EXPECT_FALSE(core::As<models::ErrAfterChange>(err));
}

// A failure after the run changed something must not be retried by the
// runner's credential recovery (which would comment or close twice), and
// says what was done.
TEST_F(BoardExecutors, WorkerFailureAfterAChangeIsNeverRetried) {
  auto issues = platform->withIssue();
  // An authentication error; while it is returned unwrapped, the runner's recovery treats it as
  // retryable.
  core::Error unauthorized = core::MakeError<models::ErrAuth>("gitlab.example", "401 Unauthorized");
  struct Case {
    const char* name;
    std::function<void()> expect;
    std::string wantText;  // empty: unchanged, and recovery may retry
  };
  // The first case fails before any change, so the auth error returns bare. Later cases wrap it
  // with a prefix listing the changes made: the move, then the comment, or the number of finished
  // iterations.
  const Case cases[] = {
      {"lookup refused before any change",
       [&] { EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(unauthorized)); }, ""},
      {"comment refused after the move",
       [&] {
         EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("3", 3, "Todo")})));
         EXPECT_CALL(boards, MoveItem(_, _, _, _, "3", _)).WillOnce(Return(core::Error{}));
         EXPECT_CALL(*issues, AddComment(_, _, _, 3, _)).WillOnce(Return(unauthorized));
       },
       "worker stopped after changes (item 3 moved to Doing): "},
      {"close refused after move and comment",
       [&] {
         EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("3", 3, "Todo")})));
         EXPECT_CALL(boards, MoveItem(_, _, _, _, "3", _)).WillOnce(Return(core::Error{}));
         EXPECT_CALL(*issues, AddComment(_, _, _, 3, _)).WillOnce(Return(aComment()));
         EXPECT_CALL(*issues, Close(_, _, _, 3)).WillOnce(Return(unauthorized));
       },
       "worker stopped after changes (item 3 moved to Doing; comment added to issue #3): "},
      {"second lookup refused after a finished iteration",
       [&] {
         EXPECT_CALL(boards, Items(_, _, _, _, _))
             .WillOnce(Return(items({item("3", 3, "Todo")})))
             .WillOnce(Return(unauthorized));
         EXPECT_CALL(boards, MoveItem(_, _, _, _, "3", _)).WillOnce(Return(core::Error{}));
         EXPECT_CALL(*issues, AddComment(_, _, _, 3, _)).WillOnce(Return(aComment()));
         EXPECT_CALL(*issues, Close(_, _, _, 3)).WillOnce(Return(core::Error{}));
       },
       "worker stopped after changes (1 earlier iteration): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect();
    WorkerRunOptions w;
    w.Board = "B";
    // Two iterations let the last case reach a second lookup; the other cases fail inside the
    // first iteration.
    w.Iterations = 2;
    w.Status = "Doing";
    w.Comment = "on it";
    w.CloseIssue = true;
    auto err = run(ctx, w);
    ASSERT_TRUE(err);
    EXPECT_TRUE(core::Is(err, unauthorized));
    if (c.wantText.empty()) {
      EXPECT_EQ(std::string(err.what()), unauthorized.what());
      // Only the bare error is offered to credential recovery; the wrapped ones below are not.
      EXPECT_TRUE(cli::isCLIAuthRecoveryError(err));
    } else {
      // The prefix goes before the original message, and core::Is still finds the auth error
      // through the wrapping.
      EXPECT_EQ(std::string(err.what()), c.wantText + unauthorized.what());
      EXPECT_TRUE(core::As<models::ErrAfterChange>(err));
      EXPECT_FALSE(cli::isCLIAuthRecoveryError(err));
    }
    ::testing::Mock::VerifyAndClearExpectations(&boards);
    ::testing::Mock::VerifyAndClearExpectations(issues.get());
  }
}

TEST_F(BoardExecutors, CancellingTheWaitEndsTheRunAtOnce) {
  EXPECT_CALL(boards, Items(_, _, _, _, _)).WillOnce(Return(items({item("1", 0, "")})));
  // The worker gets this cancellable context, so cancelling it interrupts the real wait.
  auto cancellable = ctx.WithCancel();
  WorkerRunOptions w;
  w.Board = "B";
  w.Iterations = 3;
  w.Interval = core::Hour;
  // A real wait on the context, set here so run() keeps it; waits therefore stays empty.
  w.Wait = [](const core::Context& c, core::Duration d) { return c.WaitFor(d); };
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Cancels during the first one-hour wait, so Items is called only once.
    cancellable.Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  auto err = run(cancellable, w);
  canceller.join();
  EXPECT_TRUE(core::Is(err, core::Canceled()));
  // The ten-second bound shows the hour-long wait was cut short by the cancellation.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kov::executor
