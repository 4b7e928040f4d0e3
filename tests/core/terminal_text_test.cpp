// Text from outside shown on a terminal: control characters and whole escape
// sequences removed, the run's secrets masked.
#include <gtest/gtest.h>

#include "core/secrets.hpp"
#include "core/terminal_text.hpp"

namespace kov::core {
namespace {

TEST(StripControls, RemovesControlsAndWholeEscapeSequences) {
  struct Case {
    const char* name;
    std::string in, lines, oneLine;
  } cases[] = {
      {"plain text", "Fix 中文 bug", "Fix 中文 bug", "Fix 中文 bug"},
      {"clear screen", "a\x1b[2Jb", "ab", "ab"},
      {"colour and cursor moves", "\x1b[31mred\x1b[0m \x1b[10;20H!", "red !", "red !"},
      {"private mode", "x\x1b[?1049hy", "xy", "xy"},
      {"clipboard write ended by BEL", "a\x1b]52;c;ZWNobyBwd25lZA==\x07" "b", "ab", "ab"},
      {"window title ended by ST", "a\x1b]0;owned\x1b\\b", "ab", "ab"},
      {"hyperlink", "\x1b]8;;https://evil.test\x1b\\click\x1b]8;;\x1b\\", "click", "click"},
      {"device control string", "a\x1bPq#0;2;0;0;0\x1b\\b", "ab", "ab"},
      {"unterminated string stops at the line end", "a\x1b]0;title\nb", "a\nb", "a b"},
      {"two-byte escapes", "a\x1b" "cb\x1b(Bc\x1b" "7d", "abcd", "abcd"},
      {"lone ESC at the end", "a\x1b", "a", "a"},
      {"C0 controls", std::string("a\0b\x07" "c\bd\x7f" "e", 9), "abcde", "abcde"},
      {"line feeds and tabs", "a\tb\nc", "a\tb\nc", "a b c"},
      {"CR LF becomes LF, lone CR goes", "one\r\ntwo\rthree", "one\ntwothree", "one twothree"},
      {"8-bit CSI", "a\xc2\x9b" "2Jb", "ab", "ab"},
      {"8-bit OSC ended by 8-bit ST", "a\xc2\x9d" "52;c;eA==\xc2\x9c" "b", "ab", "ab"},
      {"other C1 controls", "a\xc2\x85" "b\xc2\x80" "c", "abc", "abc"},
      {"bytes that are not UTF-8", "a\x9b" "b\xff", "a\uFFFDb\uFFFD", "a\uFFFDb\uFFFD"},
      {"non-breaking space stays", "a\u00a0b", "a\u00a0b", "a\u00a0b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripControls(c.in), c.lines) << c.name;
    EXPECT_EQ(StripControls(c.in, Layout::OneLine), c.oneLine) << c.name;
    EXPECT_EQ(HasControls(c.in), c.in != c.lines) << c.name;
  }
}

// One classification: a value refused for a header line holds exactly the
// bytes the terminal text drops (a line feed and a tab included, which a
// single-line text turns into a blank).
TEST(ControlCharacters, OneClassificationForValuesAndTerminalText) {
  for (int b = 0; b < 0x80; ++b) {
    std::string one(1, static_cast<char>(b));
    bool control = b < 0x20 || b == 0x7F;
    EXPECT_EQ(IsASCIIControl(static_cast<unsigned char>(b)), control) << b;
    EXPECT_EQ(HasControlCharacter(one), control) << b;
    EXPECT_EQ(HasControlCharacter("value" + one + "value"), control) << b;
    EXPECT_EQ(StripControls(one, Layout::OneLine) != one, control) << b;
  }
  struct Case {
    std::string value;
    bool refused;
  } cases[] = {
      {"ghp_token", false},
      {"", false},
      {"tok\r\nX-Evil: 1", true},
      {std::string("a\0b", 3), true},
      {"tab\there", true},
      {"中文 \u00a0", false},
      {"\xc2\x85", false},  // a C1 control is text to a header line, not a line break
  };
  for (const auto& c : cases) EXPECT_EQ(HasControlCharacter(c.value), c.refused) << c.value;
  for (char32_t r : {U'\u0080', U'\u0085', U'\u009b', U'\u009f'}) EXPECT_TRUE(IsC1Control(r));
  for (char32_t r : {U'\u007f', U'\u00a0', U'a'}) EXPECT_FALSE(IsC1Control(r));
}

class SecretsTest : public ::testing::Test {
 protected:
  void TearDown() override { ForgetSecrets(); }
};

TEST_F(SecretsTest, MaskedWhereverTheyShow) {
  RememberSecret("ghp_0123456789abcdef");
  RememberSecret("bob:pa55word!");
  RememberCredentialHeader("Bearer tok-from-header");
  RememberCredentialHeader("Basic " + std::string("Y2Fyb2w6YmFzaWMtcHc="));  // carol:basic-pw
  RememberSecret("abc");  // too short to mask
  struct Case {
    std::string in, want;
  } cases[] = {
      {"500: bad credentials ghp_0123456789abcdef", "500: bad credentials ****"},
      {"twice ghp_0123456789abcdef ghp_0123456789abcdef", "twice **** ****"},
      {"login bob:pa55word! or pa55word! alone", "login **** or **** alone"},
      {"echo tok-from-header", "echo ****"},
      {"basic Y2Fyb2w6YmFzaWMtcHc= is carol:basic-pw", "basic **** is ****"},
      {"abc stays", "abc stays"},
      {"https://alice:s3cret@m.example.com/r.git", "https://alice:****@m.example.com/r.git"},
      // A token in the user part is masked because it is remembered; a user
      // name alone is no secret.
      {"push to HTTPS://ghp_0123456789abcdef@m.example.com:8443/r.git failed",
       "push to HTTPS://****@m.example.com:8443/r.git failed"},
      {"push to HTTPS://tok123@m.example.com:8443/r.git failed", "push to HTTPS://tok123@m.example.com:8443/r.git failed"},
      {"ssh://git@github.com/o/r.git", "ssh://git@github.com/o/r.git"},
      {"https://github.com/o/r@v1", "https://github.com/o/r@v1"},
      {"\"https://u:p@h/x\" and https://v:q@h", "\"https://u:****@h/x\" and https://v:****@h"},
      {"mail me@example.com", "mail me@example.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.want) << c.in;
}

TEST_F(SecretsTest, LongestSecretFirst) {
  RememberSecret("tok-1234");
  RememberSecret("tok-1234-extended");
  EXPECT_EQ(MaskSecrets("a tok-1234-extended b tok-1234"), "a **** b ****");
}

TEST_F(SecretsTest, SafeTextCleansThenMasks) {
  RememberSecret("ghp_secretsecret");
  // A secret split by an escape sequence is whole once the sequence is gone.
  EXPECT_EQ(SafeText("token ghp_secret\x1b[0msecret\nnext"), "token ****\nnext");
  EXPECT_EQ(SafeLine("token ghp_secret\x1b[0msecret\nnext"), "token **** next");
}

// A line made brief: masked whole, then one line, then cut with "…" after
// so many characters; a line that fits is left as SafeLine makes it.
TEST_F(SecretsTest, BriefLineMasksThenFoldsThenCuts) {
  RememberSecret("ghp_0123456789abcdef");
  struct Case {
    const char* name;
    std::string in;
    std::size_t chars;
    std::string want;
  } cases[] = {
      {"a line that fits", "403 Must have admin rights to Repository.", 80,
       "403 Must have admin rights to Repository."},
      {"exactly as long as allowed", "abcdef", 6, "abcdef"},
      {"one character too long", "abcdefg", 6, "abcdef…"},
      {"lines and tabs folded, controls gone", "first\r\nsecond\tthird\x1b[2J", 80, "first second third"},
      {"a token straddling the cut is masked before it", "token ghp_0123456789abcdef refused", 10, "token ****…"},
      {"a token just past the cut shows nothing of it", "0123456789ghp_0123456789abcdef", 12, "0123456789**…"},
      {"never inside a character, a wide one two columns", "日本語のテキスト", 6, "日本語…"},
      {"a wide character past the columns", "ab日本", 3, "ab…"},
      {"wide characters that fit the columns", "ab日本", 6, "ab日本"},
      {"an accent stays with its letter", "e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301…"},
      {"an empty text", "", 5, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BriefLine(c.in, c.chars), c.want) << c.name;
  // One character can hold any number of combining marks and shows in one
  // column: a character past four bytes a character is cut off whole.
  std::string marks;
  for (int i = 0; i < 3000; ++i) marks += "\u0301";
  for (const std::string& reason : {"refused: x" + marks + " and more", marks}) {
    auto brief = BriefLine(reason, 300);
    EXPECT_LE(brief.size(), 300 * kBriefLineBytesPerChar + std::string("…").size());
    EXPECT_TRUE(brief.ends_with("…")) << brief.size();
  }
  EXPECT_EQ(BriefLine("refused: x" + marks, 300), "refused: …");
  EXPECT_EQ(BriefLine("refused: x" + marks.substr(0, 20), 300), "refused: x" + marks.substr(0, 20));
  // A body of ten megabytes becomes one short line.
  std::string big;
  while (big.size() < (10u << 20)) big += "Upstream exploded\n";
  auto brief = BriefLine(big, 100);
  EXPECT_EQ(brief.find('\n'), std::string::npos);
  EXPECT_TRUE(brief.ends_with("…"));
  EXPECT_LE(brief.size(), 100u + std::string("…").size());
}

}  // namespace
}  // namespace kov::core
