/*
 * Exercises the Logger's two formats against a fixed clock and a string writer. The text form
 * writes the time, the level, key=value pairs and then the message, while the JSON form writes one
 * object per line with its keys in sorted order. Pairs are passed after the message as alternating
 * key and value arguments. The tests also cover level filtering, the escaping of control
 * characters, the masking of remembered secrets, and lines that stay whole under concurrent
 * writers.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/secrets.hpp"
#include "core/writer.hpp"
#include "logger/logger.hpp"
#include "models/types.hpp"

namespace kov::logger {
namespace {

// 14:05:07.123 at an offset of 3600 seconds; the output drops the fraction and prints the offset
// as +01:00.
core::Time fixedNow() { return core::Time::Date(2024, 3, 9, 14, 5, 7, 123000000, 3600); }

class LoggerTest : public ::testing::Test {
 protected:
  // Now is a global function pointer, so it is saved here and restored in TearDown to give later
  // tests the real clock back.
  void SetUp() override {
    saved_ = Now;
    Now = &fixedNow;
  }
  void TearDown() override { Now = saved_; }
  std::shared_ptr<core::StringWriter> out = std::make_shared<core::StringWriter>();
  core::Time (*saved_)() = nullptr;
};

TEST_F(LoggerTest, LevelsFilter) {
  Logger l(LevelInfo, out, "text");
  l.Debug("hidden");
  l.Info("i");
  l.Warn("w");
  l.Error("e");
  EXPECT_EQ(out->str(),
            "2024-03-09T14:05:07+01:00 INFO i\n2024-03-09T14:05:07+01:00 WARN w\n2024-03-09T14:05:07+01:00 ERROR e\n");
  out->clear();
  // Fatal ranks above Error, so from here on an Error line is dropped.
  l.SetLevel(LevelFatal);
  l.Error("silenced");
  EXPECT_EQ(out->str(), "");
}

TEST_F(LoggerTest, TextLineWithPairs) {
  Logger l(LevelDebug, out, "text");
  // Values of several types: the duration prints as 5s, the bool as false and the platform as its
  // kind.
  l.Warn("Credential rejected", "host", "github.com", "attempt", 2, "timeout", core::Duration(5 * core::Second),
         "ok", false, "platform", models::PlatformGitLab);
  EXPECT_EQ(out->str(),
            "2024-03-09T14:05:07+01:00 WARN host=github.com attempt=2 timeout=5s ok=false platform=gitlab "
            "Credential rejected\n");
}

TEST_F(LoggerTest, OddPairsDropTheLastKeyAndLaterKeysReplace) {
  Logger l(LevelDebug, out, "text");
  // The second a replaces the first and appears only once; the unpaired "dangling" key is dropped.
  l.Info("m", "a", 1, "a", 2, "dangling");
  EXPECT_EQ(out->str(), "2024-03-09T14:05:07+01:00 INFO a=2 m\n");
}

TEST_F(LoggerTest, NonTextKeysAreFormatted) {
  Logger l(LevelDebug, out, "text");
  l.Info("m", 42, "v");
  EXPECT_EQ(out->str(), "2024-03-09T14:05:07+01:00 INFO 42=v m\n");
}

TEST_F(LoggerTest, ValuesCannotForgeLines) {
  Logger l(LevelDebug, out, "text");
  // The newline in the value and the tab in the key each force quoting with C-style escapes, so
  // the forged text stays on the same line.
  l.Info("m", "remote", "x\n2024-01-01T00:00:00Z ERROR fake", "k\tey", "v");
  EXPECT_EQ(out->str(),
            "2024-03-09T14:05:07+01:00 INFO remote=\"x\\n2024-01-01T00:00:00Z ERROR fake\" \"k\\tey\"=v m\n");
  // Blanks alone are left as they are.
  out->clear();
  // A blank alone does not trigger quoting.
  l.Info("m", "k", "a b");
  EXPECT_EQ(out->str(), "2024-03-09T14:05:07+01:00 INFO k=a b m\n");
}

TEST_F(LoggerTest, JSONLines) {
  Logger l(LevelDebug, out, "json");
  l.Info("Configuration loaded", "host", "a<b", "count", 3, "timeout", core::Duration(5 * core::Second), "ok",
         true);
  EXPECT_EQ(out->str(),
            "{\"count\":3,\"host\":\"a\\u003cb\",\"level\":\"INFO\",\"msg\":\"Configuration loaded\",\"ok\":true,"
            "\"time\":\"2024-03-09T14:05:07+01:00\",\"timeout\":5000000000}\n");
}

// A secret of the run never shows, whatever value carries it, and no value
// puts a control character on the terminal in either format.
TEST_F(LoggerTest, SecretsAreMaskedAndControlsEscaped) {
  // Secrets live in a shared registry, so ForgetSecrets runs before the assertions to leave that
  // registry empty for later tests.
  core::RememberSecret("ghp_loggedSecret01");
  Logger text(LevelDebug, out, "text");
  text.Warn("Request failed", "error", "401: token ghp_loggedSecret01 refused\x1b[2J\xc2\x9b" "1m");
  Logger json(LevelDebug, out, "json");
  json.Warn("Request failed", "error", "401: token ghp_loggedSecret01 refused\x1b[2J\xc2\x9b" "1m");
  core::ForgetSecrets();
  EXPECT_EQ(out->str(),
            "2024-03-09T14:05:07+01:00 WARN error=\"401: token **** refused\\x1b[2J\\u009b1m\" Request failed\n"
            "{\"error\":\"401: token **** refused\\u001b[2J\\u009b1m\",\"level\":\"WARN\",\"msg\":\"Request failed\","
            "\"time\":\"2024-03-09T14:05:07+01:00\"}\n");
}

// A secret with a control character or an invisible one slipped inside is
// still a secret: the escaped form a log line gives the control would show
// it whole. The text around it is escaped as ever.
TEST_F(LoggerTest, SecretsWithControlsInsideAreMasked) {
  core::RememberSecret("ghp_loggedSecret02");
  // The explicit length of 39 keeps the embedded NUL. The secret is split by an ESC, that NUL and
  // a zero-width space, yet it is still masked as one secret.
  const std::string echoed = std::string("bad \x1b[1mtoken ghp_lo\x1bgged\0Sec\u200bret02 (", 39) + "\x07)";
  Logger text(LevelDebug, out, "text");
  // The same text inside a list is masked too: the text form renders it as a quoted bracketed
  // list, and JSON renders it as an array.
  text.Error("Command failed", "error", echoed, "list", std::vector<std::string>{echoed});
  Logger json(LevelDebug, out, "json");
  json.Error("Command failed", "error", echoed, "list", std::vector<std::string>{echoed});
  core::ForgetSecrets();
  EXPECT_EQ(out->str(),
            "2024-03-09T14:05:07+01:00 ERROR error=\"bad \\x1b[1mtoken **** (\\a)\" list=\"[bad \\x1b[1mtoken **** "
            "(\\a)]\" Command failed\n"
            "{\"error\":\"bad \\u001b[1mtoken **** (\\u0007)\",\"level\":\"ERROR\",\"list\":[\"bad \\u001b[1mtoken **** "
            "(\\u0007)\"],\"msg\":\"Command failed\",\"time\":\"2024-03-09T14:05:07+01:00\"}\n");
}

TEST_F(LoggerTest, MsgPairReplacesMessageInJSONOnly) {
  Logger json(LevelDebug, out, "json");
  // Only JSON lets a msg pair override the message; the text form drops that pair and keeps the
  // original message.
  json.Info("original", "msg", "replaced");
  EXPECT_EQ(out->str(), "{\"level\":\"INFO\",\"msg\":\"replaced\",\"time\":\"2024-03-09T14:05:07+01:00\"}\n");
  out->clear();
  Logger text(LevelDebug, out, "text");
  text.Info("original", "msg", "replaced");
  EXPECT_EQ(out->str(), "2024-03-09T14:05:07+01:00 INFO original\n");
}

TEST_F(LoggerTest, NullOutputMeansStandardError) {
  // A null writer is accepted both at construction and through SetOutput.
  Logger l(LevelInfo, nullptr, "text");
  l.SetOutput(nullptr);
  SUCCEED();  // nothing to capture; the call must not crash
}

TEST_F(LoggerTest, ConcurrentLinesStayWhole) {
  Logger l(LevelDebug, out, "text");
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; t++) {
    ts.emplace_back([&, t] {
      // 4 threads writing 200 lines each give 800 lines. Each line must match the pattern whole,
      // so no two writes interleave.
      for (int i = 0; i < 200; i++) l.Info("line", "t", t, "i", i);
    });
  }
  for (auto& t : ts) t.join();
  std::string s = out->str();
  std::regex line(R"(2024-03-09T14:05:07\+01:00 INFO t=\d i=\d+ line)");
  std::size_t start = 0, count = 0;
  while (start < s.size()) {
    auto nl = s.find('\n', start);
    // Every line, the last one included, must end in a newline.
    ASSERT_NE(nl, std::string::npos);
    EXPECT_TRUE(std::regex_match(s.substr(start, nl - start), line));
    start = nl + 1;
    count++;
  }
  EXPECT_EQ(count, 800u);
}

TEST(LevelNames, ParseIsExactLowerCase) {
  EXPECT_EQ(ParseLevel("debug"), LevelDebug);
  EXPECT_EQ(ParseLevel("fatal"), LevelFatal);
  // Matching is exact, so the upper-case and long names are rejected; LevelName gives the
  // upper-case form.
  EXPECT_FALSE(ParseLevel("DEBUG"));
  EXPECT_FALSE(ParseLevel("warning"));
  EXPECT_EQ(LevelName(LevelWarn), "WARN");
}

}  // namespace
}  // namespace kov::logger
