/*
 * Tests Marshal, which turns a Node tree into YAML text, by comparing its output against exact
 * expected text. The tests cover when scalars are written plain, single-quoted, double-quoted, as
 * block scalars or as !!binary, and how nested collections are laid out. Nesting indents in steps
 * of four, empty collections are written in flow form, keys are quoted by the same rules as
 * values, and keys the reader would not take as "key:" use the "? key" form. Several tests read
 * the output back with Parse. The last test checks ResolvePlain, the tag that a plain scalar
 * resolves to.
 */
#include <gtest/gtest.h>

#include "yaml/node.hpp"
#include "yaml/resolve.hpp"
#include "yaml/reader.hpp"
#include "yaml/writer.hpp"

namespace kov::yaml {
namespace {

// Wraps s as the only value of a one-key mapping, so each case shows how a value is written.
std::string one(const std::string& s) {
  Node m = Node::Map();
  m.add("title", Node::Str(s));
  return Marshal(m);
}

TEST(YAMLWriter, ScalarQuoting) {
  struct Case {
    std::string in, want;
  };
  // Texts that would read back as null, bool, int, float or timestamp are double-quoted, as are
  // the old forms yes, On and n. Texts that start with an indicator, start or end with a blank, or
  // hold " #" or ": " are single-quoted, with inner single quotes doubled. Tabs, CRs and the emoji
  // are escaped inside double quotes, while the CJK text and the no-break space stay plain.
  const Case cases[] = {
      {"hello world", "title: hello world\n"},
      {"a<b&c", "title: a<b&c\n"},
      {"", "title: \"\"\n"},
      {"null", "title: \"null\"\n"},
      {"~", "title: \"~\"\n"},
      {"true", "title: \"true\"\n"},
      {"False", "title: \"False\"\n"},
      {"yes", "title: \"yes\"\n"},
      {"On", "title: \"On\"\n"},
      {"n", "title: \"n\"\n"},
      {"123", "title: \"123\"\n"},
      {"-1.5e3", "title: \"-1.5e3\"\n"},
      {"0x1F", "title: \"0x1F\"\n"},
      {"1_000", "title: \"1_000\"\n"},
      {".inf", "title: \".inf\"\n"},
      {"1:30", "title: \"1:30\"\n"},
      {"2024-01-02", "title: \"2024-01-02\"\n"},
      {"2024-01-02T10:00:00Z", "title: \"2024-01-02T10:00:00Z\"\n"},
      {"1.2.3", "title: 1.2.3\n"},
      {"- item", "title: '- item'\n"},
      {"-item", "title: -item\n"},
      {" lead", "title: ' lead'\n"},
      {"trail ", "title: 'trail '\n"},
      {"#hash", "title: '#hash'\n"},
      {"a #b", "title: 'a #b'\n"},
      {"a#b", "title: a#b\n"},
      {"key: value", "title: 'key: value'\n"},
      {"url:http", "title: url:http\n"},
      {"ends:", "title: 'ends:'\n"},
      {"*star", "title: '*star'\n"},
      {"it's", "title: it's\n"},
      {"'quoted'", "title: '''quoted'''\n"},
      {"\"dq\"", "title: '\"dq\"'\n"},
      {"---", "title: '---'\n"},
      {"tab\there", "title: \"tab\\there\"\n"},
      {"cr\rhere", "title: \"cr\\rhere\"\n"},
      {"日本語", "title: 日本語\n"},
      {"rocket 🚀", "title: \"rocket \\U0001F680\"\n"},
      {"nbsp\u00a0x", "title: nbsp\u00a0x\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(one(c.in), c.want) << c.in;
}

TEST(YAMLWriter, MultiLineTexts) {
  // The chomping indicator follows the trailing line feeds: none gives |-, one gives |, more give
  // |+. The content is indented by 4.
  EXPECT_EQ(one("line1\nline2"), "title: |-\n    line1\n    line2\n");
  EXPECT_EQ(one("line1\nline2\n"), "title: |\n    line1\n    line2\n");
  EXPECT_EQ(one("line1\n\n"), "title: |+\n    line1\n\n");
  EXPECT_EQ(one("a\n\nb"), "title: |-\n    a\n\n    b\n");
  // A first line that starts with spaces needs an explicit indentation indicator, here 4.
  EXPECT_EQ(one("  indented\nx"), "title: |4-\n      indented\n    x\n");
  // A blank before a line feed, or at the end, rules the block out.
  EXPECT_EQ(one("a \nb"), "title: \"a \\nb\"\n");
  EXPECT_EQ(one("a\nb "), "title: \"a\\nb \"\n");
}

TEST(YAMLWriter, BinaryForInvalidUTF8) {
  // Text that is not valid UTF-8 is written base64-encoded under !!binary.
  EXPECT_EQ(one("bad\xff"), "title: !!binary YmFk/w==\n");
  std::string longBad(60, 'x');
  longBad += "\xff";
  std::string out = one(longBad);
  // A longer text switches to a block scalar; only its start is checked.
  EXPECT_EQ(out.substr(0, 24), "title: !!binary |\n    eH");
}

TEST(YAMLWriter, NestedLayout) {
  Node pr = Node::Map();
  pr.add("id", Node::Int(1));
  Node& author = pr.add("author", Node::Map());
  author.add("login", Node::Str("octocat"));
  author.add("is_admin", Node::Bool(false));
  Node& labels = pr.add("labels", Node::Seq());
  Node& l1 = labels.push(Node::Map());
  l1.add("id", Node::Int(7));
  l1.add("name", Node::Str("bug"));
  pr.add("assignees", Node::Seq());
  pr.add("milestone", Node::Null());
  pr.add("topics", Node::Seq()).push(Node::Str("cli"));
  pr.add("body", Node::Str("a\nb"));
  // Nested collections are indented by 4. A mapping inside a sequence item starts after "- ", and
  // its later keys line up with the first, at column 6. Empty sequences are written as [] and a
  // null as null.
  EXPECT_EQ(Marshal(pr),
            "id: 1\n"
            "author:\n"
            "    login: octocat\n"
            "    is_admin: false\n"
            "labels:\n"
            "    - id: 7\n"
            "      name: bug\n"
            "assignees: []\n"
            "milestone: null\n"
            "topics:\n"
            "    - cli\n"
            "body: |-\n"
            "    a\n"
            "    b\n");

  Node list = Node::Seq();
  list.push(pr);
  // With a sequence at the root, the item's keys sit two spaces in, after "- ", but deeper levels
  // still land on multiples of four.
  EXPECT_EQ(Marshal(list),
            "- id: 1\n"
            "  author:\n"
            "    login: octocat\n"
            "    is_admin: false\n"
            "  labels:\n"
            "    - id: 7\n"
            "      name: bug\n"
            "  assignees: []\n"
            "  milestone: null\n"
            "  topics:\n"
            "    - cli\n"
            "  body: |-\n"
            "    a\n"
            "    b\n");
}

TEST(YAMLWriter, DeeperNestingUsesMultiplesOfFour) {
  Node root = Node::Seq();
  Node& item = root.push(Node::Map());
  Node& seq = item.add("jobs", Node::Seq());
  Node& job = seq.push(Node::Map());
  job.add("runner", Node::Map()).add("name", Node::Str("r1"));
  EXPECT_EQ(Marshal(root),
            "- jobs:\n"
            "    - runner:\n"
            "        name: r1\n");
}

TEST(YAMLWriter, EmptyAndScalarRoots) {
  // Empty roots are written in flow form, and a scalar root alone on one line.
  EXPECT_EQ(Marshal(Node::Seq()), "[]\n");
  EXPECT_EQ(Marshal(Node::Map()), "{}\n");
  EXPECT_EQ(Marshal(Node::Str("x")), "x\n");
  Node m = Node::Map();
  m.add("e", Node::Map());
  EXPECT_EQ(Marshal(m), "e: {}\n");
}

TEST(YAMLWriter, KeysAreQuotedLikeValues) {
  Node m = Node::Map();
  m.add("github.com", Node::Str("x"));
  m.add("user@host:8080", Node::Str("y"));
  m.add("true", Node::Str("z"));
  m.add("", Node::Str("w"));
  // Keys are quoted like values: "true" and "" are quoted, while the dotted and host:port keys
  // stay plain. The value "y" is quoted because y is one of the old bool forms.
  EXPECT_EQ(Marshal(m), "github.com: x\nuser@host:8080: \"y\"\n\"true\": z\n\"\": w\n");
}

// Keys the reader would not take as "key:" (longer than 128 characters,
// or holding a line break) are written as "? key"; quoted texts never carry
// a raw line break. Every form reads back to the same tree.
TEST(YAMLWriter, LongAndMultiLineKeysReadBack) {
  const std::string longKey(200, 'k');
  Node m = Node::Map();
  m.add(longKey, Node::Str("v"));
  m.add("a\xE2\x80\xA8" "b", Node::Str("c\xC2\x85" "d"));
  Node& nested = m.add("x\ny", Node::Map());
  nested.add("inner", Node::Str("w"));
  const std::string text = Marshal(m);
  // The 200-character key exceeds 128 and takes the "? " form. Keys holding a line break are
  // double-quoted, with the UTF-8 separators escaped as \L and \N. A mapping value follows its
  // lone ":" on the next line, indented by 4.
  EXPECT_EQ(text, "? " + longKey + "\n: v\n"
                  "? \"a\\Lb\"\n: \"c\\Nd\"\n"
                  "? \"x\\ny\"\n:\n    inner: w\n");
  auto back = Parse(text);
  ASSERT_TRUE(back.ok()) << back.err().what();
  ASSERT_EQ(back->entries.size(), 3u);
  EXPECT_EQ(back->entries[0].key.value, longKey);
  EXPECT_EQ(back->entries[1].key.value, "a\xE2\x80\xA8" "b");
  EXPECT_EQ(back->entries[1].value.value, "c\xC2\x85" "d");
  EXPECT_EQ(back->entries[2].key.value, "x\ny");
  EXPECT_EQ(back->entries[2].value.get("inner")->value, "w");
}

// Resolution follows the current rules: "yes" is a string, and "08" is a float, not an int.
TEST(YAMLResolve, PlainTags) {
  EXPECT_EQ(ResolvePlain(""), NullTag);
  EXPECT_EQ(ResolvePlain("NULL"), NullTag);
  EXPECT_EQ(ResolvePlain("True"), BoolTag);
  EXPECT_EQ(ResolvePlain("yes"), StrTag);  // only the writer avoids the old forms
  EXPECT_EQ(ResolvePlain("42"), IntTag);
  EXPECT_EQ(ResolvePlain("-0b101"), IntTag);
  EXPECT_EQ(ResolvePlain("08"), FloatTag);
  EXPECT_EQ(ResolvePlain("1e3"), FloatTag);
  EXPECT_EQ(ResolvePlain("2001-12-14t21:59:43.10-05:00"), TimestampTag);
  EXPECT_EQ(ResolvePlain("2001-12-14 21:59:43.10"), TimestampTag);
  EXPECT_EQ(ResolvePlain("v1.0"), StrTag);
  EXPECT_FALSE(PlainIsString("190:20:30"));
  EXPECT_TRUE(PlainIsString("gitlab.example.com"));
}

}  // namespace
}  // namespace kov::yaml
