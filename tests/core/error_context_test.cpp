#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/gofmt.hpp"
#include "core/list.hpp"
#include "core/opt.hpp"
#include "core/result.hpp"

namespace kov::core {
namespace {

class CodeError : public ErrorDetail {
 public:
  explicit CodeError(int c) : code(c) {}
  std::string Error() const override { return "code " + std::to_string(code); }
  int code;
};

TEST(Error, AsWalksTheChain) {
  Error base = MakeError<CodeError>(404);
  Error wrapped = Errorf("get repo: %w", Errorf("request: %w", base));
  auto found = As<CodeError>(wrapped);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->code, 404);
  EXPECT_FALSE(As<CodeError>(NewError("other")));
  EXPECT_FALSE(As<CodeError>(Error()));
  EXPECT_EQ(wrapped.what(), "get repo: request: code 404");
}

TEST(Error, IsComparesIdentity) {
  Error a = NewError("same");
  Error b = NewError("same");
  EXPECT_TRUE(Is(a, a));
  EXPECT_FALSE(Is(a, b));
  EXPECT_TRUE(Is(Error(), Error()));
}

TEST(Result, ValueOrError) {
  Result<int> ok = 5;
  EXPECT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 5);
  Result<int> bad = NewError("nope");
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.err().what(), "nope");
  EXPECT_EQ(bad.value_or(9), 9);
  Result<std::string> s = std::string("x");
  EXPECT_EQ(s->size(), 1u);
}

TEST(List, AbsentAndEmptyStayApart) {
  List<int> absent;
  List<int> empty = List<int>::Empty();
  EXPECT_TRUE(absent.IsNil());
  EXPECT_FALSE(empty.IsNil());
  EXPECT_FALSE(absent == empty);
  List<int> copy = empty;
  EXPECT_FALSE(copy.IsNil());
  absent.push_back(1);
  EXPECT_FALSE(absent.IsNil());
}

struct Node {
  int v = 0;
  Opt<Node> next;
  friend bool operator==(const Node&, const Node&) = default;
};

TEST(Opt, RecursiveDeepCopy) {
  Node a;
  a.v = 1;
  a.next = Node{2, {}};
  Node b = a;
  b.next->v = 3;
  EXPECT_EQ(a.next->v, 2);
  EXPECT_FALSE(a == b);
  b.next->v = 2;
  EXPECT_TRUE(a == b);
  b.next.reset();
  EXPECT_FALSE(b.next.has_value());
}

TEST(Context, BackgroundNeverDone) {
  Context bg;
  EXPECT_FALSE(bg.Err());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_FALSE(bg.WaitFor(Millisecond));
}

TEST(Context, CancelReachesChildren) {
  Context parent = Context().WithCancel();
  Context child = parent.WithTimeout(Hour);
  EXPECT_FALSE(child.Done());
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    parent.Cancel();
  });
  EXPECT_TRUE(child.WaitFor(10 * Second));
  t.join();
  EXPECT_TRUE(Is(child.Err(), Canceled()));
  EXPECT_EQ(child.Err().what(), "context canceled");
}

TEST(Context, DeadlineExpires) {
  Context ctx = Context().WithTimeout(20 * Millisecond);
  auto start = std::chrono::steady_clock::now();
  ctx.Wait();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(19));
  EXPECT_TRUE(Is(ctx.Err(), DeadlineExceeded()));
  EXPECT_EQ(ctx.Err().what(), "context deadline exceeded");
}

TEST(Context, ChildNeverOutlivesParentDeadline) {
  Context parent = Context().WithTimeout(Second);
  Context child = parent.WithTimeout(Hour);
  ASSERT_TRUE(child.Remaining());
  EXPECT_LE(*child.Remaining(), Second);
  Context shorter = parent.WithTimeout(Millisecond);
  EXPECT_LE(*shorter.Remaining(), Millisecond);
}

}  // namespace
}  // namespace kov::core
