// Texts from a server that carry escape sequences, control characters or a
// secret of the run, through every printer: the table shows them cleaned
// and masked, the machine formats escape the controls their own way and mask
// the secrets, and no raw control character reaches the output.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/writer.hpp"
#include "output/format.hpp"
#include "output/format_result.hpp"
#include "output/safe_text.hpp"

namespace kov::output {
namespace {

constexpr const char* kToken = "ghp_echoedT0kenValue";

models::PullRequest hostilePR() {
  models::PullRequest pr;
  pr.Number = 3;
  pr.Title = "Fix\x1b[2J\x1b]52;c;cm0gLXJmIH4=\x07 parser\xc2\x9b" "31m\nForged: line";
  pr.Body = "first\r\nsecond\t(tab)\x1b[1A";
  pr.State = models::PRStateOpen;
  pr.Author.Login = "mallory\x1b[8m";
  pr.URL = std::string("https://x/pull/3?t=") + kToken;
  return pr;
}

models::RepoMirror hostileMirror() {
  models::RepoMirror m;
  m.RemoteName = "remote_mirror_1";
  m.RemoteAddress = "https://bot:" + std::string(kToken) + "@mirror.example.com/r.git";
  m.LastError = std::string("push failed: authentication with ") + kToken + " refused\x1b[2K";
  m.Interval = "8h0m0s";
  return m;
}

// Whether text holds a control character other than line feed and tab
// (ESC, CR, DEL, C1 in UTF-8); CSV carries a carriage return in quotes.
bool hasRawControl(const std::string& text, bool crAllowed = false) {
  for (std::size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && crAllowed) continue;
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

class HostileText : public ::testing::Test {
 protected:
  void SetUp() override { core::RememberSecret(kToken); }
  void TearDown() override { core::ForgetSecrets(); }

  std::string print(const std::string& format, const std::function<void(Printer&)>& fn) {
    auto w = std::make_shared<core::StringWriter>();
    auto p = NewPrinter(format, w, false);
    fn(*p);
    return w->str();
  }
};

TEST_F(HostileText, NoControlCharacterAndNoSecretInAnyFormat) {
  const models::PullRequest pr = hostilePR();
  const models::RepoMirror m = hostileMirror();
  const core::Error err = core::Errorf("server said: bad token %s\x1b]0;owned\x07", kToken);
  for (const char* format : {"table", "json", "yaml", "xml", "csv"}) {
    SCOPED_TRACE(format);
    std::vector<std::string> outputs = {
        print(format, [&](Printer& p) { p.PrintPR(pr); }),
        print(format, [&](Printer& p) { p.PrintPRList({pr}); }),
        print(format, [&](Printer& p) { p.PrintRepoMirror(m); }),
        print(format, [&](Printer& p) { p.PrintRepoMirrorList({m}); }),
        print(format, [&](Printer& p) { p.PrintComments({models::Comment{1, pr.Body, pr.Author}}); }),
        print(format, [&](Printer& p) { p.PrintError(err); }),
        print(format, [&](Printer& p) { p.PrintWarning(std::string("echo ") + kToken + "\x1b[5m"); }),
    };
    for (const auto& out : outputs) {
      EXPECT_FALSE(hasRawControl(out, std::string(format) == "csv")) << out;
      EXPECT_EQ(out.find(kToken), std::string::npos) << out;
      // The table drops whole sequences; the machine formats keep their
      // text, escaped.
      if (std::string(format) == "table") EXPECT_EQ(out.find("owned"), std::string::npos) << out;
    }
  }
}

TEST_F(HostileText, TableShowsTheCleanedText) {
  auto detail = print("table", [&](Printer& p) { p.PrintPR(hostilePR()); });
  // A title is one line: its line feed cannot forge a field of its own.
  EXPECT_NE(detail.find("  Title:   Fix parser Forged: line\n"), std::string::npos) << detail;
  EXPECT_NE(detail.find("  Author:  mallory\n"), std::string::npos) << detail;
  EXPECT_NE(detail.find("  URL:     https://x/pull/3?t=****\n"), std::string::npos) << detail;

  auto mirror = print("table", [&](Printer& p) { p.PrintRepoMirror(hostileMirror()); });
  EXPECT_NE(mirror.find("  Pushed repository: https://bot:****@mirror.example.com/r.git\n"), std::string::npos)
      << mirror;
  EXPECT_NE(mirror.find("  Last error:        push failed: authentication with **** refused\n"), std::string::npos)
      << mirror;

  // A comment body keeps its lines and tabs.
  auto comments = print("table", [&](Printer& p) { p.PrintComments({models::Comment{1, hostilePR().Body, {}}}); });
  EXPECT_NE(comments.find("\nfirst\nsecond\t(tab)\n"), std::string::npos) << comments;

  // The colour of a status line is the printer's own.
  auto w = std::make_shared<core::StringWriter>();
  NewPrinter("table", w, true)->PrintError(core::NewError("bad\x1b[2J"));
  EXPECT_EQ(w->str(), "\x1b[31m\u2717 Error: bad\x1b[0m\n");
}

TEST_F(HostileText, MachineFormatsEscapeTheControls) {
  models::PullRequest pr;
  pr.Number = 1;
  pr.Title = "a\x1b[2Jb\xc2\x85" "c\x7f" "d";  // ESC, the C1 NEL, DEL
  pr.State = models::PRStateOpen;

  auto json = print("json", [&](Printer& p) { p.PrintPR(pr); });
  EXPECT_NE(json.find(R"("Title": "a\u001b[2Jb\u0085c\u007fd")"), std::string::npos) << json;
  EXPECT_EQ(nlohmann::json::parse(json)["Title"], pr.Title);  // the value itself is kept

  auto yaml = print("yaml", [&](Printer& p) { p.PrintPR(pr); });
  EXPECT_NE(yaml.find(R"(title: "a\e[2Jb\Nc\x7Fd")"), std::string::npos) << yaml;

  auto xml = print("xml", [&](Printer& p) { p.PrintPR(pr); });
  EXPECT_NE(xml.find("<Title>a\uFFFD[2Jb&#x85;c&#x7F;d</Title>"), std::string::npos) << xml;

  auto csv = print("csv", [&](Printer& p) { p.PrintPR(pr); });
  EXPECT_NE(csv.find(",abcd,"), std::string::npos) << csv;
}

TEST_F(HostileText, TerminalUIResultsAreCleaned) {
  EXPECT_EQ(FormatResult(std::string("done\x1b]52;c;eA==\x07 ") + kToken), "done ****");
  auto text = FormatResult(hostilePR());
  EXPECT_FALSE(hasRawControl(text)) << text;
  EXPECT_EQ(text.find(kToken), std::string::npos) << text;
}

TEST(TableText, MultilineFieldsKeepTheirLines) {
  struct Case {
    const char* field;
    bool lines;
  } cases[] = {{"Body", true}, {"Description", true}, {"LastError", true}, {"Content", true},
               {"Title", false}, {"Login", false}, {"Name", false}, {"", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(TableText("a\nb", c.field), c.lines ? "a\nb" : "a b") << c.field;
  }
}

}  // namespace
}  // namespace kov::output
