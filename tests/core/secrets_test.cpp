// What MaskSecrets replaces and what it leaves: the run's secrets (found
// through control characters, escape sequences and invisible characters,
// and in the percent-encoded form an address carries) and the password of a
// "user:password@" address; never a user name, never text past an
// address's authority, never a short password that is an ordinary word of
// a record.
#include <gtest/gtest.h>

#include "core/secrets.hpp"
#include "core/terminal_text.hpp"

namespace kov::core {
namespace {

class MaskSecretsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RememberSecret("ghp_0123456789abcdef");
    RememberCredentialHeader("Basic " + std::string("YWxpY2U6b3Blbg=="));  // alice:open
    RememberSecret("bob:main");
    RememberAddressSecret("pa+ss/w@rd");
  }
  void TearDown() override { ForgetSecrets(); }
};

TEST_F(MaskSecretsTest, SecretsAndPasswordsButNothingElse) {
  const std::string token = "ghp_0123456789abcdef";
  struct Case {
    const char* name;
    std::string in, lines, records;
  } cases[] = {
      // Hostile: a secret however it is dressed.
      {"a token", "bad credentials " + token, "bad credentials ****", "bad credentials ****"},
      {"an ESC inside (a two-byte escape with the next digit)", "token ghp_0123\x1b" "456789abcdef!", "token ****!",
       "token ****!"},
      {"a NUL inside", std::string("token ghp_01234\0" "56789abcdef", 27), "token ****", "token ****"},
      {"a zero-width space inside", "token ghp_0123\u200b456789abcdef", "token ****", "token ****"},
      {"a soft hyphen, a byte order mark and a colour inside",
       "ghp_01\u00ad23\ufeff45\x1b[0m6789abcdef", "****", "****"},
      {"a line break and a C1 control inside", "ghp_01234\n5678\xc2\x85" "9abcdef.", "****.", "****."},
      {"the text around stays byte for byte", "\x1b[1mtoken\x1b[0m " + token + "\x1b[2J 中文\u200b",
       "\x1b[1mtoken\x1b[0m ****\x1b[2J 中文\u200b", "\x1b[1mtoken\x1b[0m ****\x1b[2J 中文\u200b"},
      {"part of a longer word", "x" + token + "y", "x****y", "x****y"},
      {"percent-encoded as an address carries it", "auth failed for pa+ss%2Fw%40rd", "auth failed for ****",
       "auth failed for ****"},
      {"percent-encoded, every reserved character", "pa%2Bss%2Fw%40rd and pa%2bss%2fw%40rd", "**** and ****",
       "**** and ****"},
      {"a password in an address", "https://alice:s3cret@m.example.com/r.git", "https://alice:****@m.example.com/r.git",
       "https://alice:****@m.example.com/r.git"},
      {"a password with an escape sequence in it", "https://u:pa\x1b[0mss@h/x", "https://u:****@h/x",
       "https://u:****@h/x"},
      {"a password of any scheme, quoted", "\"ftp://u:p@h/x\" and https://v:q@h", "\"ftp://u:****@h/x\" and https://v:****@h",
       "\"ftp://u:****@h/x\" and https://v:****@h"},
      {"a token in the user part is masked as a secret", "push to HTTPS://" + token + "@m.example.com:8443/r.git",
       "push to HTTPS://****@m.example.com:8443/r.git", "push to HTTPS://****@m.example.com:8443/r.git"},
      {"a short password echoed in an error", "password open refused for alice", "password **** refused for alice",
       "password open refused for alice"},
      {"a short password as a value", "remote_password=main;", "remote_password=****;", "remote_password=main;"},
      {"a Basic credential's user:password", "alice:open", "****", "****"},
      {"a short password on a line of its own", "your password\nopen\twas refused", "your password\n****\twas refused",
       "your password\nopen\twas refused"},
      {"a password of letters outside ASCII", "push https://dest:pässwörter9@example.com/o/r.git: refused",
       "push https://dest:****@example.com/o/r.git: refused", "push https://dest:****@example.com/o/r.git: refused"},
      {"a password with characters no address allows", "\"https://dest:pa{ss}wd77|x^y@example.com/o/r.git\"",
       "\"https://dest:****@example.com/o/r.git\"", "\"https://dest:****@example.com/o/r.git\""},
      {"a password of CJK letters", "见https://dest:密码密码密码@example.com，联系我", "见https://dest:****@example.com，联系我",
       "见https://dest:****@example.com，联系我"},
      {"a password of stars", "https://u:********@h/x", "https://u:****@h/x", "https://u:****@h/x"},
      {"a password with characters no address allows, a short host", "https://dest:pa{ss}wd77|x^y@h/",
       "https://dest:****@h/", "https://dest:****@h/"},
      {"a password of CJK letters, a short host", "https://dest:密码密码密码@h/", "https://dest:****@h/",
       "https://dest:****@h/"},
      {"a password with an escaped character", "https://u:p%40ss@h/", "https://u:****@h/", "https://u:****@h/"},
      {"a password before a port", "ssh://git:secret@h:2222/r", "ssh://git:****@h:2222/r", "ssh://git:****@h:2222/r"},
      {"a user name of every character an address's user holds", "https://a.b-c_d~e%41!$&'()*+,;=:pw@h/",
       "https://a.b-c_d~e%41!$&'()*+,;=:****@h/", "https://a.b-c_d~e%41!$&'()*+,;=:****@h/"},
      {"a password after an e-mail address written as the user", "https://bob@example.com:pa55@h/",
       "https://bob@example.com:****@h/", "https://bob@example.com:****@h/"},
      {"a hyperlink's introducer and options before the token's last four", "token ghp_0123456789ab\x1b]8;;cdef\a!",
       "token ****\a!", "token ****\a!"},
      {"a title's introducer before the token's last four", "token ghp_0123456789ab\x1b]0;cdef\x1b\\!",
       "token ****\x1b\\!", "token ****\x1b\\!"},
      {"U+009D and a hyperlink's options with an id", "token ghp_0123456789ab\xc2\x9d" "8;id=7;cdef\a!",
       "token ****\a!", "token ****\a!"},

      // Legitimate neighbours: exactly as they came.
      {"a user name in an address", "https://alice@bitbucket.org/ws/repo.git", "https://alice@bitbucket.org/ws/repo.git",
       "https://alice@bitbucket.org/ws/repo.git"},
      {"CJK text after an address", "见https://example.com，联系bob@example.org", "见https://example.com，联系bob@example.org",
       "见https://example.com，联系bob@example.org"},
      {"CJK text after an address with a password", "见https://u:pw@example.com，联系bob:x@example.org",
       "见https://u:****@example.com，联系bob:x@example.org", "见https://u:****@example.com，联系bob:x@example.org"},
      {"a comma and an e-mail address", "https://example.com,bob@example.org", "https://example.com,bob@example.org",
       "https://example.com,bob@example.org"},
      {"an address, a line break and a mail address", "Docs: https://example.com\nmailto:bob@example.org",
       "Docs: https://example.com\nmailto:bob@example.org", "Docs: https://example.com\nmailto:bob@example.org"},
      {"an address, a tab and a mail address", "https://example.com\tmailto:bob@example.org",
       "https://example.com\tmailto:bob@example.org", "https://example.com\tmailto:bob@example.org"},
      {"a port, a full-width comma and a mail address", "见https://example.com:8080，联系bob@example.org",
       "见https://example.com:8080，联系bob@example.org", "见https://example.com:8080，联系bob@example.org"},
      {"a mail address in JSON after an address", R"({"a":"https://example.com","b":"bob:x@example.org"})",
       R"({"a":"https://example.com","b":"bob:x@example.org"})", R"({"a":"https://example.com","b":"bob:x@example.org"})"},
      {"an @ in the path", "https://github.com/o/r@v1 and https://h/a,b:c@d", "https://github.com/o/r@v1 and https://h/a,b:c@d",
       "https://github.com/o/r@v1 and https://h/a,b:c@d"},
      {"ssh's user", "ssh://git@github.com/o/r.git", "ssh://git@github.com/o/r.git", "ssh://git@github.com/o/r.git"},
      {"an e-mail address", "mail me@example.com", "mail me@example.com", "mail me@example.com"},
      {"a short password as a state and a branch", "State: open, target main", "State: ****, target ****",
       "State: open, target main"},
      {"a short password inside longer words", "reopened the mainline", "reopened the mainline",
       "reopened the mainline"},
      {"a short password joined to a word by a colour", "re\x1b[1mopen", "re\x1b[1mopen", "re\x1b[1mopen"},
      {"controls stay", std::string("a\x1b[2Jb\0" "c", 7), std::string("a\x1b[2Jb\0" "c", 7),
       std::string("a\x1b[2Jb\0" "c", 7)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MaskSecrets(c.in), c.lines) << c.name;
    EXPECT_EQ(MaskSecrets(c.in, MaskScope::Records), c.records) << c.name;
  }
  // Text that runs on from an address with no blank: what stands before
  // the ":" is no user name of an address (a table's "|", brackets, letters
  // outside ASCII), so what follows it is no password.
  for (const std::string exact : {
           "|[home](https://example.com)|[mail](mailto:bob@example.org) |",
           "お問い合わせはhttps://example.comの管理者:admin@example.com まで",
           "官网https://example.com邮箱:bob@example.org",
           "[a](https://example.com),[b](mailto:bob@example.org)",
           "{https://h.example}:{x}@y",
           "https://h.example|x:y@z.example",
           "https://jürgen:geheim@h/x",
           "https://50%off:now@h/x",
           "write to bob.smith+kov@example.co.uk or @alice, cc @bob:",
           "git@host:o/r.git",
           "http://[::1]:8080/x and http://[::1]:8080@x",
           "\x1b[1mbuild\x1b[0m \x1b]8;;https://ci.example/1\a8;;failed\x1b]8;;\a \x1b]0;title\a",
       }) {
    EXPECT_EQ(MaskSecrets(exact), exact);
    EXPECT_EQ(MaskSecrets(exact, MaskScope::Records), exact);
  }
}

// Masking costs time in step with the text, whatever it holds; these are
// the shapes that cost the square of their size once. Each is masked right:
// string introducers never terminated, with the token after each, and
// copies of the token with a colour after each.
TEST_F(MaskSecretsTest, LongHostileTextsAreMaskedWhole) {
  const std::string token = "ghp_0123456789abcdef";
  const std::size_t copies = 20000;
  struct Case {
    const char* name;
    std::string piece, masked;
  } cases[] = {
      {"introducers", "\xc2\x9d" "a\xc2\x90" "a\xc2\x98" "a\xc2\x9e" "a\xc2\x9f" "a", ""},
      {"introducers before the token", "\xc2\x9d" "a " + token, "\xc2\x9d" "a ****"},
      {"copies and a colour", token + "\x1b[31m", "****\x1b[31m"},
      {"copies in a table", "|" + token, "|****"},
      {"addresses with a password", "https://u:pw@h ", "https://u:****@h "},
  };
  for (const auto& c : cases) {
    std::string in, want;
    for (std::size_t i = 0; i < copies; ++i) {
      in += c.piece;
      want += c.masked.empty() ? c.piece : c.masked;
    }
    EXPECT_EQ(MaskSecrets(in), want) << c.name;
    EXPECT_EQ(MaskSecrets(in, MaskScope::Records), want) << c.name;
  }
}

TEST_F(MaskSecretsTest, ATerminalShowsNoPartOfASecret) {
  // A two-byte escape would swallow the "4" and leave the rest readable.
  EXPECT_EQ(SafeLine("token ghp_0123\x1b" "456789abcdef\x1b[2J refused"), "token **** refused");
  EXPECT_EQ(SafeText("見\x1b]0;t\x07ghp_0123456789abcdef\n", MaskScope::Records), "見****\n");
  EXPECT_EQ(SafeLine("state open", MaskScope::Records), "state open");
}

// A mask takes an escape's introducer away with what it covers, and the
// text after it reads otherwise: a copy of the token that a string command
// hid in the text as it came, with a colour inside it, is shown whole once
// the introducer is gone, unless the masked text is read again. Every copy
// is masked, wherever the introducer stands; the text around stays.
TEST_F(MaskSecretsTest, EveryCopyIsMaskedWhateverAMaskTakesAway) {
  const std::string token = "ghp_0123456789abcdef";
  const std::string split = "ghp_01234567\x1b[0m89abcdef";  // the copy with a colour inside
  struct Case {
    const char* name;
    std::string in;
  } cases[] = {
      {"ESC ] inside the password", "mirror https://x:y\x1b]@h failed; token " + split + "\x1b[0m…"},
      {"ESC ] just before the password", "mirror https://x:\x1b]y@h failed; token " + split + " refused"},
      {"ESC P inside the password", "mirror https://x:y\x1bP@h failed; token " + split + " refused"},
      {"U+009D inside the password", "mirror https://x:y\xc2\x9d@h failed; token " + split + " refused"},
      {"U+009B just before the token", "token \xc2\x9b" + token + " and " + split + " refused"},
      {"ESC ] inside an earlier copy", "token ghp_0123\x1b]456789abcdef and " + split + " refused"},
      {"a string command's introducer inside the token", "token ghp_0123456789\x1b]abcdef refused"},
  };
  for (const auto& c : cases) {
    std::string masked = MaskSecrets(c.in);
    for (const std::string& shown : {SafeText(c.in), StripControls(masked), masked}) {
      for (std::size_t at = 0; at + 8 <= token.size(); ++at) {
        EXPECT_EQ(shown.find(token.substr(at, 8)), std::string::npos) << c.name << ": " << shown;
      }
    }
  }
  EXPECT_EQ(SafeText("mirror https://x:y\x1b]@h failed; token " + split + "\x1b[0m…"),
            "mirror https://x:****@h failed; token ****…");
}

TEST(Skeleton, LeavesOutWhatAReaderDoesNotSee) {
  struct Case {
    std::string in, removed, kept, opened;
  } cases[] = {
      {"plain 中文", "plain 中文", "plain 中文", "plain 中文"},
      {"a\x1b[31mb\x1b" "cd", "abd", "a[31mbcd", "a31mbcd"},
      {std::string("a\0b\tc\nd\re", 9), "abcde", "abcde", "abcde"},
      {"a\u200bb\u200dc\u2060d\ufeffe\u00adf\u180eg", "abcdefg", "abcdefg", "abcdefg"},
      {"a\xc2\x9b" "2Jb\xc2\x85" "c", "abc", "a2Jbc", "a2Jbc"},
      {"not UTF-8 \xff", "not UTF-8 \xff", "not UTF-8 \xff", "not UTF-8 \xff"},
      {"a\u00a0b", "a\u00a0b", "a\u00a0b", "a\u00a0b"},
      {"ab\x1b]cd\x1b\\ef\x1bPgh\xc2\x9dij", "abef", "ab]cd\\efPghij", "abcdefghij"},
      // An operating system command's number and a hyperlink's options are
      // no text; without a ";" after it, a number is.
      {"ab\x1b]8;;cd\ae\x1b]0;fg\x1b\\h\xc2\x9d" "8;id=1:x=2;ij\xc2\x9ck\x1b]12l", "abehk", "ab]8;;cde]0;fg\\h8;id=1:x=2;ijk]12l",
       "abcdefghijk12l"},
  };
  for (const auto& c : cases) {
    for (auto [mode, want] : {std::pair{Sequences::Removed, c.removed}, std::pair{Sequences::Kept, c.kept},
                              std::pair{Sequences::Opened, c.opened}}) {
      Skeleton k = MakeSkeleton(c.in, mode);
      EXPECT_EQ(k.text, want) << c.in;
      // Every byte of the skeleton is the byte of the text it maps to.
      for (std::size_t i = 0; i < k.text.size(); i++) EXPECT_EQ(c.in[k.Offset(i)], k.text[i]) << c.in << " " << i;
    }
  }
  for (char32_t r : {U'\u200b', U'\u200c', U'\u200e', U'\u2064', U'\ufeff', U'\u00ad', U'\u061c', U'\ufe0f'}) {
    EXPECT_TRUE(IsInvisibleFormat(r)) << std::hex << unsigned(r);
  }
  for (char32_t r : {U'a', U' ', U'\u00a0', U'中', U'\ufffd', U'\u2028'}) {
    EXPECT_FALSE(IsInvisibleFormat(r)) << std::hex << unsigned(r);
  }
}

}  // namespace
}  // namespace kov::core
