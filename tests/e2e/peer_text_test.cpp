// What a peer sends reaches the user's terminal harmless: a server that
// echoes the request's token in an error body and a platform tool that
// prints its token on standard error show the mask instead, and titles and
// device-flow codes that carry escape sequences are shown without them (the
// JSON output escapes them), whatever the output format.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

#include "e2e/tui_fixture.hpp"
#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"
#include "support/pty.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// A clipboard write (OSC 52), a screen clear and a title change.
const std::string kHostile = "\x1b]52;c;cm0gLXJmIH4K\x07\x1b[2J\x1b]0;owned\x1b\\";

// Whether text holds an escape sequence or another control character than
// line feed and tab.
bool hasControl(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return true;
  }
  return false;
}

class PeerText : public ForgeE2E {
 protected:
  // Standard error without log lines, text or JSON ones (whose keys are
  // sorted, so they need not start with "level").
  static std::string shown(const std::string& err) {
    std::string out;
    for (const auto& line : core::Split(withoutLogLines(err), "\n")) {
      if (!line.starts_with("{\"")) out += line + "\n";
    }
    return out;
  }

  // No secret anywhere, log lines included; no control character on either
  // stream but kov's own colours (log lines quote what they carry); and
  // unless the output escapes the hostile text (JSON), none of it either.
  void expectClean(const RunResult& r, const std::string& secret, const std::string& what, bool escaped = false) {
    EXPECT_FALSE(has(r.out, secret)) << what << "\n" << r.out;
    EXPECT_FALSE(has(r.err, secret)) << what << "\n" << r.err;
    EXPECT_FALSE(hasControl(plain(r.out))) << what << "\n" << r.out;
    EXPECT_FALSE(hasControl(plain(r.err))) << what << "\n" << r.err;
    EXPECT_FALSE(has(shown(r.err), "owned")) << what << "\n" << r.err;
    if (!escaped) EXPECT_FALSE(has(r.out, "owned")) << what << "\n" << r.out;
  }
};

TEST_F(PeerText, AServerEchoingTheTokenShowsTheMask) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string token = "ghp_echoedByTheServer01";
  gh.addToken(token, "octocat");
  alwaysSet("GITHUB_TOKEN=" + token);
  for (const Words& format : {Words{}, Words{"-o", "json"}, Words{"-o", "yaml"}}) {
    gh.failNext("GET", "/repos/o/r/pulls", 500, "internal error while checking Bearer " + token + kHostile);
    Words args = {"pr", "list"};
    args.insert(args.end(), format.begin(), format.end());
    auto r = kov(args);
    std::string what = format.empty() ? "table" : format[1];
    EXPECT_EQ(r.exitCode, 1) << what << r.err;
    EXPECT_TRUE(has(errorText(r.err), "internal error while checking Bearer ****")) << what << "\n" << r.err;
    expectClean(r, token, what);
  }
  auto lists = sent(gh);
  EXPECT_EQ(std::count(lists.begin(), lists.end(), "GET /repos/o/r/pulls"), 3);
}

TEST_F(PeerText, AToolEchoingItsTokenShowsTheMask) {
  FakeGitHub api;
  useGitHub(api);
  const std::string token = "ghp_storedForTheTool02";
  api.addToken(token, "octocat");
  storeAccount("octocat", token, "github");
  FakeTool gh(env, "gh");
  gh.on({"--version"}, "gh version 2.40.0 (2023-12-14)\n");
  gh.on({"project", "view"}, "", 1, "gh: HTTP 401: Bad credentials (GH_TOKEN=" + token + ")" + kHostile + "\n");
  for (const Words& format : {Words{}, Words{"-o", "json"}}) {
    Words args = {"project", "board", "3"};
    args.insert(args.end(), format.begin(), format.end());
    auto r = kov(args);
    std::string what = format.empty() ? "table" : format[1];
    EXPECT_EQ(r.exitCode, 1) << what << r.err;
    EXPECT_TRUE(has(errorText(r.err), "Bad credentials (GH_TOKEN=****)")) << what << "\n" << r.err;
    expectClean(r, token, what);
  }
}

TEST_F(PeerText, TitlesAreShownWithoutEscapeSequencesAndJSONEscapesThem) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_titles", "octocat");
  alwaysSet("GITHUB_TOKEN=ghp_titles");
  const std::string title = "Fix" + kHostile + " parser\xc2\x9b" "31m";
  auto n = gh.addPull("o", "r", {.title = title, .head = "fix"});
  const std::string number = std::to_string(n);

  auto view = kov({"pr", "view", number});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, "  Title:   Fix parser\n")) << view.out;
  expectClean(view, "ghp_titles", "view");

  auto list = kov({"pr", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, "Fix parser")) << list.out;
  expectClean(list, "ghp_titles", "list");

  auto asJSON = kov({"pr", "view", number, "-o", "json"});
  ASSERT_EQ(asJSON.exitCode, 0) << asJSON.err;
  expectClean(asJSON, "ghp_titles", "json", /*escaped=*/true);
  EXPECT_TRUE(has(asJSON.out, R"(Fix\u001b]52;c;cm0gLXJmIH4K\u0007\u001b[2J)")) << asJSON.out;
  EXPECT_TRUE(has(asJSON.out, R"( parser\u009b31m")")) << asJSON.out;
  // Escaped, not lost: the value is the server's own.
  EXPECT_EQ(json::parse(asJSON.out)["Title"], title);
}

// GitHub's device flow on a terminal: the one-time code and the address the
// server sends are shown without the escape sequences they carry.
TEST_F(PeerText, DeviceFlowCodeAndAddressAreShownWithoutEscapes) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string token = "gho_deviceFlowPeer03";
  gh.addToken(token, "octocat");
  gh.server()
      .on("POST", "/login/device/code")
      .json(200, {{"device_code", "dev-code-1"},
                  {"user_code", "WDJB" + kHostile + "-MJHT"},
                  {"verification_uri", gh.server().url() + "/login/device" + kHostile},
                  {"expires_in", 900},
                  {"interval", 1}});
  gh.server()
      .on("POST", "/login/oauth/access_token")
      .json(200, {{"access_token", token}, {"token_type", "bearer"}, {"scope", "repo gist"}});

  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(repoDir());
  Pty pty;
  pid_t pid = SpawnOnPty(pty, {KovBinary(), "auth", "login", "--oauth", "--platform", "github", "--host", host()},
                         {"TERM=xterm", "KOV_GITHUB_OAUTH_CLIENT_ID=kov-test-client"});
  std::filesystem::current_path(saved);
  int code = WaitChild(pid, 60s);
  pty.readFor(200ms);
  const std::string screen = pty.output();
  EXPECT_EQ(code, 0) << screen;
  EXPECT_TRUE(has(screen, "GitHub OAuth login URL: " + gh.server().url() + "/login/device\r\n")) << screen;
  EXPECT_TRUE(has(screen, "GitHub OAuth one-time code: WDJB-MJHT\r\n")) << screen;
  for (const char* sequence : {"\x1b]52", "\x1b[2J", "\x1b]0;", "owned"}) {
    EXPECT_FALSE(has(screen, sequence)) << sequence << "\n" << screen;
  }
  EXPECT_FALSE(has(screen, token)) << screen;
}

// The same in the terminal UI on a real terminal: a title that would clear
// the screen and a server error that echoes the token.
class PeerTextInTheTerminalUI : public TerminalUITest {
 protected:
  FakeGitHub gh;
};

TEST_F(PeerTextInTheTerminalUI, ResultsAndErrorsAreShownCleaned) {
  useGitHub(gh);
  const std::string token = "ghp_terminalUIToken04";
  gh.addToken(token, "octocat");
  gh.addPull("o", "r", {.title = "Fix\x1b[2J\x1b[H\x1b]0;owned\x07 parser", .head = "fix"});
  gh.failNext("GET", "/repos/o/r/pulls/5", 500, "token " + token + " refused" + kHostile);
  auto s = start({}, {"GITHUB_TOKEN=" + token});
  ASSERT_TRUE(opened(*s, "KOV")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "2"), "Work")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  ASSERT_TRUE(menu(*s, choose(*s, "1"), "Pull Requests")) << s->screen();
  auto screen = s->screen();
  // Drawn as one text: no clearing and no jump to the top between its words.
  EXPECT_TRUE(has(screen, "Fix parser")) << screen;

  ASSERT_TRUE(then(*s, choose(*s, "2"), "Enter Pull Request number:")) << s->screen();
  ASSERT_TRUE(menu(*s, answer(*s, "5"), "Pull Requests")) << s->screen();
  screen = s->screen();
  EXPECT_TRUE(has(screen, "token **** refused")) << screen;
  EXPECT_FALSE(has(screen, token)) << screen;
  EXPECT_FALSE(has(screen, "owned")) << screen;
  leave(*s, {"Work", "KOV"});
}

}  // namespace
}  // namespace kov::testing
