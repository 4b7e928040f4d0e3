// The interrupt key during a long action: it cancels the action's context
// and the program goes on; afterwards the previous handler is back.
#include <gtest/gtest.h>

#include <csignal>

#include "process/interrupt_scope.hpp"

namespace kov::process {
namespace {

volatile sig_atomic_t g_previousCalls = 0;
void countingHandler(int) { g_previousCalls = g_previousCalls + 1; }

class InterruptScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction sa{};
    sa.sa_handler = countingHandler;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(::sigaction(SIGINT, &sa, &saved_), 0);
    g_previousCalls = 0;
  }
  void TearDown() override { ::sigaction(SIGINT, &saved_, nullptr); }

 private:
  struct sigaction saved_{};
};

TEST_F(InterruptScopeTest, TheInterruptCancelsTheContextThenTheOldHandlerIsBack) {
  auto parent = core::Context::Background().WithCancel();
  auto ctx = parent.WithCancel();
  {
    InterruptScope scope(ctx);
    EXPECT_FALSE(scope.Interrupted());
    EXPECT_FALSE(ctx.Done());
    ::raise(SIGINT);
    EXPECT_TRUE(ctx.WaitFor(10 * core::Second));
    EXPECT_TRUE(scope.Interrupted());
    // A second press changes nothing more.
    ::raise(SIGINT);
    EXPECT_EQ(g_previousCalls, 0);
  }
  // Only the scope's context ended, not the one it came from.
  EXPECT_FALSE(parent.Done());
  ::raise(SIGINT);
  EXPECT_EQ(g_previousCalls, 1);
}

TEST_F(InterruptScopeTest, NoInterruptLeavesTheContextAlone) {
  auto ctx = core::Context::Background().WithCancel();
  {
    InterruptScope scope(ctx);
    EXPECT_FALSE(ctx.WaitFor(20 * core::Millisecond));
    EXPECT_FALSE(scope.Interrupted());
  }
  EXPECT_FALSE(ctx.Done());
}

// An inner scope takes the interrupt while it lives; then the outer one
// has it again, and a rearmed scope cancels its new context only.
TEST_F(InterruptScopeTest, ScopesNestAndARearmedScopeServesTheNextOperation) {
  auto outerCtx = core::Context::Background().WithCancel();
  {
    InterruptScope outer(outerCtx);
    auto innerCtx = core::Context::Background().WithCancel();
    {
      InterruptScope inner(innerCtx);
      ::raise(SIGINT);
      EXPECT_TRUE(innerCtx.WaitFor(10 * core::Second));
      EXPECT_TRUE(inner.Interrupted());
    }
    EXPECT_FALSE(outer.Interrupted());
    EXPECT_FALSE(outerCtx.Done());

    ::raise(SIGINT);
    EXPECT_TRUE(outerCtx.WaitFor(10 * core::Second));
    EXPECT_TRUE(outer.Interrupted());

    auto next = core::Context::Background().WithCancel();
    outer.Rearm(next);
    EXPECT_FALSE(outer.Interrupted());
    EXPECT_FALSE(next.Done());
    ::raise(SIGINT);
    EXPECT_TRUE(next.WaitFor(10 * core::Second));
    EXPECT_TRUE(outer.Interrupted());
  }
  EXPECT_EQ(g_previousCalls, 0);
  ::raise(SIGINT);
  EXPECT_EQ(g_previousCalls, 1);
}

}  // namespace
}  // namespace kov::process
