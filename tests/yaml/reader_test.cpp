/*
 * Tests Parse, which turns YAML text into a Node tree and returns a result holding either the Node
 * or an error. The tests check that mapping keys keep file order, that scalars get resolved or
 * explicit tags, that positions are recorded, that aliases are expanded, that local tags outlive
 * their source, and that every collection's capacity equals its size. Further tests cover empty
 * documents, error messages, round trips through Marshal, and the refusal of hostile input within
 * a CPU-time budget.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/hostile_yaml.hpp"
#include "yaml/reader.hpp"
#include "yaml/writer.hpp"

namespace kov::yaml {
namespace {

TEST(YAMLReader, KeepsKeyOrderAndResolvesTags) {
  // Keys are out of alphabetical order, so the test shows file order is kept and not sorted.
  auto doc = Parse("b: 1\na: \"2\"\nc: true\nd: ~\ne: [x, 'y']\nf:\n  g: 2024-01-02\n");
  ASSERT_TRUE(doc.ok()) << doc.err().what();
  ASSERT_EQ(doc->kind, Kind::Mapping);
  ASSERT_EQ(doc->entries.size(), 6u);
  EXPECT_EQ(doc->entries[0].key.value, "b");
  EXPECT_EQ(doc->entries[1].key.value, "a");
  EXPECT_EQ(doc->get("b")->tag, IntTag);
  EXPECT_EQ(doc->get("a")->tag, StrTag);
  EXPECT_EQ(doc->get("a")->style, Style::DoubleQuoted);
  EXPECT_EQ(doc->get("c")->tag, BoolTag);
  EXPECT_TRUE(doc->get("d")->isNull());
  EXPECT_EQ(doc->get("e")->items.size(), 2u);
  EXPECT_EQ(doc->get("e")->items[1].tag, StrTag);
  EXPECT_EQ(doc->get("f")->get("g")->tag, TimestampTag);
  EXPECT_EQ(doc->get("f")->line, 7);
  EXPECT_EQ(doc->get("f")->get("g")->column, 6);
}

TEST(YAMLReader, ExplicitTagsAndAliases) {
  // !!str keeps 123 from resolving as an int; *b expands into a copy of the anchored mapping.
  auto doc = Parse("x: !!str 123\nbase: &b {k: v}\ncopy: *b\n");
  ASSERT_TRUE(doc.ok()) << doc.err().what();
  EXPECT_EQ(doc->get("x")->tag, StrTag);
  ASSERT_NE(doc->get("copy"), nullptr);
  EXPECT_EQ(doc->get("copy")->get("k")->value, "v");
}

// A scalar's tag outside the core schema belongs to its node: copies made
// for aliases and by assignment keep their own text when another goes away.
TEST(YAMLReader, LocalTagsSurviveCopiesAndAliases) {
  struct Case {
    std::string text, key, tag;
  };
  // A verbatim !<...> tag is stored without its brackets. Collections keep the core tags even when
  // tagged !!local, and a plain scalar resolves to StrTag.
  const std::vector<Case> cases = {
      {"a: !thing x\n", "a", "!thing"},
      {"a: !!python/str x\n", "a", "!!python/str"},
      {"a: !<tag:example.com,2024:widget> x\n", "a", "tag:example.com,2024:widget"},
      {"base: &b !local x\na: *b\n", "a", "!local"},
      {"a: !!local [1, 2]\n", "a", SeqTag.data()},  // collections keep the core tags
      {"a: !!int 7\n", "a", IntTag.data()},
      {"a: plain\n", "a", StrTag.data()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Node copy;
    {
      auto doc = Parse(c.text);
      ASSERT_TRUE(doc.ok()) << doc.err().what();
      ASSERT_NE(doc->get(c.key), nullptr);
      EXPECT_EQ(doc->get(c.key)->tag, c.tag);
      // copy is taken from a document that is destroyed at the end of this block, and again is a
      // copy changed within it; copy's tag must outlive both.
      copy = *doc->get(c.key);
      Node again = copy;
      again.tag = "!other";
      EXPECT_EQ(copy.tag, c.tag);
    }
    EXPECT_EQ(copy.tag, c.tag);
    EXPECT_EQ(std::string(copy.tag), c.tag);
    EXPECT_FALSE(copy.tag.empty());
  }
  // A Node built by Node::Plain has an empty tag, unlike a plain scalar read by Parse.
  EXPECT_TRUE(Node::Plain("x").tag.empty());
}

// Each collection gets the room for exactly its children (a large file
// would otherwise hold up to twice its tree while it is read), whatever
// precedes it: flow and block styles, anchors and their copies, empty
// collections, a second document.
TEST(YAMLReader, CollectionsGetTheirExactRoom) {
  const std::vector<std::string> texts = {
      "a: 1\nb: [1, 2, 3]\nc: {x: 1, y: [], z: {}}\n",
      "- [a, b]\n- {k: v}\n- - x\n  - y\n  - z\n- \n",
      "base: &b {h: 1, u: 2}\none: *b\nlist: [*b, *b, {n: *b}]\nafter: [1, 2]\n",
      "? [complex, key]\n: value\nnext: {a: 1}\n",
      "first: [1, 2, 3]\n---\nsecond: [1]\n",
      testing::ManyKeysYAML("outer:\n  inner:\n", 4, 1000),
  };
  // std::function lets the lambda call itself; it walks every node, scalars included, and checks
  // items and entries alike.
  std::function<void(const Node&)> exact = [&](const Node& n) {
    EXPECT_EQ(n.items.capacity(), n.items.size()) << "sequence at line " << n.line;
    EXPECT_EQ(n.entries.capacity(), n.entries.size()) << "mapping at line " << n.line;
    for (const auto& i : n.items) exact(i);
    for (const auto& e : n.entries) {
      exact(e.key);
      exact(e.value);
    }
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    auto doc = Parse(text);
    ASSERT_TRUE(doc.ok()) << doc.err().what();
    exact(*doc);
  }
}

TEST(YAMLReader, EmptyDocumentIsNull) {
  // Both an empty text and a text holding only a comment parse as a null node, not as an error.
  auto doc = Parse("");
  ASSERT_TRUE(doc.ok());
  EXPECT_TRUE(doc->isNull());
  auto comments = Parse("# only a comment\n");
  ASSERT_TRUE(comments.ok());
  EXPECT_TRUE(comments->isNull());
}

TEST(YAMLReader, ErrorsNameTheLine) {
  // This message carries no line number, unlike the two below.
  auto bad = Parse("a: b: c\n");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.err().what(), "yaml: mapping values are not allowed in this context");
  auto bad2 = Parse("a: 1\nb: [1, 2\n");
  ASSERT_FALSE(bad2.ok());
  EXPECT_EQ(bad2.err().what(), "yaml: line 1: did not find expected ',' or ']'");  // the parser's context line, counted from 0
  auto tab = Parse("a:\n\tb: 1\n");
  ASSERT_FALSE(tab.ok());
  EXPECT_EQ(tab.err().what(), "yaml: line 2: found character that cannot start any token");
}

TEST(YAMLReader, RoundTripsWhatTheWriterWrites) {
  Node m = Node::Map();
  m.add("text", Node::Str("a: b\n  c"));
  // The writer must quote "yes" so that it reads back with StrTag.
  m.add("yes", Node::Str("yes"));
  m.add("n", Node::Int(5));
  Node& l = m.add("list", Node::Seq());
  l.push(Node::Str("- dash"));
  // An empty string must come back tagged str, not as null.
  l.push(Node::Str(""));
  auto back = Parse(Marshal(m));
  ASSERT_TRUE(back.ok()) << back.err().what();
  EXPECT_EQ(back->get("text")->value, "a: b\n  c");
  EXPECT_EQ(back->get("yes")->value, "yes");
  EXPECT_EQ(back->get("yes")->tag, StrTag);
  EXPECT_EQ(back->get("n")->tag, IntTag);
  EXPECT_EQ(back->get("list")->items[0].value, "- dash");
  EXPECT_EQ(back->get("list")->items[1].value, "");
  EXPECT_EQ(back->get("list")->items[1].tag, StrTag);
}

// Hostile texts are refused with a parse error, quickly; texts just inside
// the bounds still load.
TEST(YAMLReader, RefusesHostileDocuments) {
  struct Case {
    std::string name, text, error;
  };
  const Case cases[] = {
      {"deep flow nesting", testing::DeeplyNestedYAML("a"), "yaml: line 1: exceeded max depth of 1000"},
      {"deep block nesting",
       [] {
         std::string t;
         for (int i = 0; i < 1500; i++) t += std::string(std::size_t(i), ' ') + "k:\n";
         return t;
       }(),
       "exceeded max depth of 1000"},
      {"alias expansion", testing::AliasBombYAML("b"), "yaml: document contains excessive aliasing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Time is measured as this thread's CPU time, so a loaded machine does not make the budget
    // check flaky.
    auto start = testing::ThreadCPUTime();
    auto doc = Parse(c.text);
    auto took = testing::ThreadCPUTime() - start;
    ASSERT_FALSE(doc.ok());
    // The error is matched as a substring, since the block-nesting message is checked without its
    // line prefix.
    EXPECT_NE(std::string(doc.err().what()).find(c.error), std::string::npos) << doc.err().what();
    EXPECT_LT(took, testing::kHostileFileBudget);
  }
}

TEST(YAMLReader, LoadsDocumentsWithinTheBounds) {
  // 900 levels is within the depth limit of 1000 named above.
  auto nested = Parse(testing::DeeplyNestedYAML("a", 900));
  ASSERT_TRUE(nested.ok()) << nested.err().what();
  // A few aliases of a modest anchor, as hand-written files use them.
  auto aliases = Parse("base: &b {host: h, user: u}\none: *b\ntwo: *b\nthree: [*b, *b]\n");
  ASSERT_TRUE(aliases.ok()) << aliases.err().what();
  EXPECT_EQ(aliases->get("three")->items[1].get("user")->value, "u");
  auto many = Parse(testing::ManyKeysYAML("", 0));
  ASSERT_TRUE(many.ok()) << many.err().what();
  // A mapping of 100000 keys must load, not be mistaken for an alias bomb.
  EXPECT_EQ(many->entries.size(), 100000u);
}

}  // namespace
}  // namespace kov::yaml
