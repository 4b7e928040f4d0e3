#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/utf8.hpp"

namespace kov::core {
namespace {

TEST(JSONQuote, GoEscaping) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a<b&c>d", "\"a\\u003cb\\u0026c\\u003ed\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
      {"\b\f", "\"\\b\\f\""},
      {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
      {"\x7f", "\"\x7f\""},
      {"日本語", "\"日本語\""},
      {"\u2028\u2029", "\"\\u2028\\u2029\""},
      {"bad\xff\xfe", "\"bad\\ufffd\\ufffd\""},
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate is not valid UTF-8
      {"\xc0\xaf", "\"\\ufffd\\ufffd\""},             // overlong
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JSONQuote(c.in), c.want) << c.in;
}

TEST(UTF8, Decode) {
  EXPECT_TRUE(ValidUTF8("héllo ✓ 𝄞"));
  EXPECT_FALSE(ValidUTF8("\xf4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(ValidUTF8("\xe2\x9c"));          // cut short
  auto d = DecodeRune("𝄞", 0);
  EXPECT_EQ(d.rune, 0x1D11Eu);
  EXPECT_EQ(d.size, 4u);
  std::string s;
  AppendRune(s, 0x1D11E);
  EXPECT_EQ(s, "𝄞");
}

}  // namespace
}  // namespace kov::core
