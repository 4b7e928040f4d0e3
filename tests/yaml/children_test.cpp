/*
 * Tests Children, the growable container in which a Node keeps its sequence items and mapping
 * entries. The tests cover growth across many reallocations, pushing a copy of one of its own
 * children, exact reserve, copy and move semantics, range erase, and deep copies of nested Nodes.
 * Children are long strings, so a child that is moved or destroyed twice shows up as heap
 * corruption.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yaml/children.hpp"
#include "yaml/node.hpp"

namespace kov::yaml {
namespace {

using Texts = Children<std::string>;

// Copies through the container's iterators, so iteration is tested along with the contents.
std::vector<std::string> contents(const Texts& t) { return {t.begin(), t.end()}; }

Texts of(std::initializer_list<const char*> texts) {
  Texts t;
  for (const char* s : texts) t.push_back(s);
  return t;
}

// Long texts, so that a child moved or destroyed twice shows under the
// sanitizers instead of hiding in the short-string buffer.
std::string longText(int i) { return "a text longer than the short-string buffer #" + std::to_string(i); }

// 1000 pushes force many reallocations; front, back and reverse iteration must still see every
// child in order.
TEST(YAMLChildren, GrowsKeepingEveryChild) {
  Texts t;
  std::vector<std::string> want;
  for (int i = 0; i < 1000; i++) {
    t.push_back(longText(i));
    want.push_back(longText(i));
  }
  EXPECT_EQ(contents(t), want);
  EXPECT_EQ(t.front(), longText(0));
  EXPECT_EQ(t.back(), longText(999));
  std::vector<std::string> backwards(t.rbegin(), t.rend());
  EXPECT_EQ(backwards.front(), longText(999));
}

TEST(YAMLChildren, AddingACopyOfItsOwnChildWhileGrowing) {
  // n runs from 1 to 9, so whatever growth steps the capacity follows, at least one n pushes into
  // a full list.
  for (int n = 1; n <= 9; n++) {
    SCOPED_TRACE(n);
    Texts t;
    for (int i = 0; i < n; i++) t.push_back(longText(i));
    // t[0] refers into the storage that push_back is about to reallocate; the value must still be
    // read in full before the old buffer goes away.
    t.push_back(t[0]);  // a full list grows while its first child is read
    // The same case with a reference to the last child.
    t.push_back(t.back());
    ASSERT_EQ(t.size(), std::size_t(n + 2));
    EXPECT_EQ(t[std::size_t(n)], longText(0));
    EXPECT_EQ(t[std::size_t(n + 1)], longText(0));
  }
}

TEST(YAMLChildren, ReserveGivesExactRoomAndKeepsChildren) {
  Texts t = of({"a", "b"});
  t.reserve(100);
  EXPECT_EQ(t.capacity(), 100u);
  // A request below the current capacity leaves the capacity alone.
  t.reserve(10);  // never shrinks
  EXPECT_EQ(t.capacity(), 100u);
  EXPECT_EQ(contents(t), (std::vector<std::string>{"a", "b"}));
  Texts empty;
  // Reserving 0 on an empty list allocates nothing, and begin still equals end.
  empty.reserve(0);
  EXPECT_EQ(empty.capacity(), 0u);
  EXPECT_EQ(empty.begin(), empty.end());
}

TEST(YAMLChildren, CopiesAreIndependentAndMovesEmptyTheSource) {
  Texts a = of({"x", "y"});
  a.push_back(longText(1));
  Texts b = a;
  b[0] = "changed";
  b.push_back("more");
  EXPECT_EQ(contents(a), (std::vector<std::string>{"x", "y", longText(1)}));
  Texts c = std::move(b);
  // After a move, the source is empty rather than left in some unspecified state.
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(c.size(), 4u);
  c = a;
  EXPECT_EQ(contents(c), contents(a));
  c = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(c.size(), 3u);
  // Self-assignment must not free the children before copying them.
  c = c;  // self-assignment keeps the children
  EXPECT_EQ(c.size(), 3u);
}

TEST(YAMLChildren, Erase) {
  struct Case {
    std::size_t from, to;
    std::vector<std::string> left;
  };
  // Each case erases the half-open range [from, to); 2..2 is empty and removes nothing.
  const std::vector<Case> cases = {
      {0, 1, {"b", "c", "d"}}, {1, 3, {"a", "d"}}, {3, 4, {"a", "b", "c"}}, {0, 4, {}}, {2, 2, {"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    Texts t = of({"a", "b", "c", "d"});
    auto at = t.erase(t.begin() + c.from, t.begin() + c.to);
    // erase returns an iterator at the position of the first removed child.
    EXPECT_EQ(at - t.begin(), std::ptrdiff_t(c.from));
    EXPECT_EQ(contents(t), c.left);
  }
  Texts t = of({"a", "b"});
  // After clear, the list can be filled again.
  t.clear();
  EXPECT_TRUE(t.empty());
  t.push_back("again");
  EXPECT_EQ(contents(t), (std::vector<std::string>{"again"}));
}

// Nodes hold their children this way: a mapping of mappings copies, moves
// and drops whole.
TEST(YAMLChildren, NestedNodes) {
  Node root = Node::Map();
  for (int i = 0; i < 50; i++) {
    Node& inner = root.add(longText(i), Node::Map());
    inner.add("list", Node::Seq()).push(Node::Str(longText(i)));
  }
  // A copy of the root must be deep: erasing the root's first 25 entries leaves all 50 in copy,
  // nested lists included.
  Node copy = root;
  root.entries.erase(root.entries.begin(), root.entries.begin() + 25);
  ASSERT_EQ(copy.entries.size(), 50u);
  EXPECT_EQ(copy.get(longText(3))->get("list")->items[0].value, longText(3));
  // After the erase, the key at index 25 is first.
  EXPECT_EQ(root.entries.front().key.value, longText(25));
  EXPECT_EQ(root.get(longText(3)), nullptr);
}

}  // namespace
}  // namespace kov::yaml
