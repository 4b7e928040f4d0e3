// What the masking of secrets leaves as it came and what it hides, with the
// built program against fake servers: a user name in a clone link, text
// beside an address, a short password that is also an ordinary word of a
// record are carried exactly in every format; a token that a server echoes
// with control and invisible characters inside, and the percent-encoded
// form of a password sent in an address, show nowhere: not on standard
// error, not in a log line, not in the --log-file file.
#include <nlohmann/json.hpp>

#include "core/fs.hpp"
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Kind = FakeGitea::Kind;

class SecretMasking : public ForgeE2E {};

// Bitbucket names the signed-in user in a repository's https clone link.
TEST_F(SecretMasking, AUserNameInACloneLinkIsCarriedExactly) {
  FakeBitbucket bb;
  useBitbucket(bb);
  bb.addRepo("bob", "repo", {.description = "Tools", .cloneUser = "bob"});
  bb.addToken("bbtok-0123456789", "bob");
  alwaysSet("BITBUCKET_TOKEN=bbtok-0123456789");
  const std::string link = "https://bob@bitbucket.org/bob/repo.git";

  auto table = kov({"repo", "view"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(has(table.out, "bob/repo\n  Description: Tools\n")) << table.out;
  EXPECT_TRUE(has(table.out, "  URL:         https://bitbucket.org/bob/repo\n")) << table.out;
  EXPECT_FALSE(has(table.out + table.err, "****")) << table.out << table.err;

  struct Format {
    const char* name;
    std::string shown;  // how the format writes the link
  } formats[] = {
      {"json", "\"" + link + "\""},
      {"yaml", link + "\n"},
      {"xml", ">" + link + "<"},
      {"csv", "," + link + ","},
  };
  for (const auto& f : formats) {
    auto r = kov({"repo", "view", "-o", f.name});
    ASSERT_EQ(r.exitCode, 0) << f.name << r.err;
    EXPECT_TRUE(has(r.out, f.shown)) << f.name << "\n" << r.out;
    EXPECT_FALSE(has(r.out + r.err, "****")) << f.name << "\n" << r.out << r.err;
    if (std::string(f.name) == "json") {
      EXPECT_EQ(json::parse(r.out)["CloneURL"], link);
    }
  }
}

// No text past an address's authority is ever replaced.
TEST_F(SecretMasking, TextBesideAnAddressIsCarriedExactly) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_besideAnAddress06", "octocat");
  alwaysSet("GITHUB_TOKEN=ghp_besideAnAddress06");
  const std::string cjk = "见https://example.com，联系bob@example.org";
  const std::string comma = "https://example.com,bob@example.org";
  auto issue = gh.addIssue("o", "r", {.title = cjk, .body = comma + "\n" + cjk});
  auto pull = gh.addPull("o", "r", {.title = comma, .body = cjk, .head = "fix"});

  auto view = kov({"issue", "view", std::to_string(issue)});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, "  Title:   " + cjk + "\n")) << view.out;
  auto list = kov({"pr", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, comma)) << list.out;
  auto prView = kov({"pr", "view", std::to_string(pull)});
  ASSERT_EQ(prView.exitCode, 0) << prView.err;
  EXPECT_TRUE(has(prView.out, "  Title:   " + comma + "\n")) << prView.out;
  for (const auto* r : {&view, &list, &prView}) EXPECT_FALSE(has(r->out, "****")) << r->out;

  auto issueJSON = kov({"issue", "view", std::to_string(issue), "-o", "json"});
  ASSERT_EQ(issueJSON.exitCode, 0) << issueJSON.err;
  auto i = json::parse(issueJSON.out);
  EXPECT_EQ(i["Title"], cjk);
  EXPECT_EQ(i["Body"], comma + "\n" + cjk);
  auto pullJSON = kov({"pr", "list", "-o", "json"});
  ASSERT_EQ(pullJSON.exitCode, 0) << pullJSON.err;
  auto p = json::parse(pullJSON.out);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["Title"], comma);
  EXPECT_EQ(p[0]["Body"], cjk);
}

// A Gitea account signed in with a user name and a short password that is
// also a word of the records: the records are carried exactly; an error
// line that echoes the password still masks it.
class ShortPassword : public ForgeE2E, public ::testing::WithParamInterface<std::string> {
 protected:
  ShortPassword() : gt(Kind::Gitea) {}
  FakeGitea gt;
};

INSTANTIATE_TEST_SUITE_P(Words, ShortPassword, ::testing::Values("open", "main"),
                         [](const auto& info) { return info.param; });

TEST_P(ShortPassword, RecordsAreCarriedExactly) {
  const std::string password = GetParam();
  useGitea(gt);
  gt.addPassword("alice", password);
  storeAccount("alice", "'alice:" + password + "'", "gitea");
  gt.addPull("alice", "repo", {.title = "Keep main open", .body = "Merge into main while open", .head = "fix"});
  gt.addIssue("alice", "repo", {.title = "Is main open?"});

  auto list = kov({"pr", "list", "-o", "json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  auto prs = json::parse(list.out);
  ASSERT_EQ(prs.size(), 1u);
  EXPECT_EQ(prs[0]["State"], "open");
  EXPECT_EQ(prs[0]["TargetBranch"], "main");
  EXPECT_EQ(prs[0]["Title"], "Keep main open");
  EXPECT_EQ(prs[0]["Body"], "Merge into main while open");
  auto issues = json::parse(kov({"issue", "list", "-o", "json"}).out);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]["State"], "open");
  EXPECT_EQ(issues[0]["Title"], "Is main open?");

  auto view = kov({"pr", "view", "1"});
  ASSERT_EQ(view.exitCode, 0) << view.err;
  EXPECT_TRUE(has(view.out, "  Title:   Keep main open\n")) << view.out;
  EXPECT_TRUE(has(view.out, "  State:   ● Open\n")) << view.out;
  EXPECT_TRUE(has(view.out, "  Branch:  fix → main\n")) << view.out;
  auto table = kov({"issue", "list"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_TRUE(has(table.out, "Is main open?")) << table.out;
  for (const auto* r : {&list, &view, &table}) EXPECT_FALSE(has(r->out, "****")) << r->out;
  // Every request went as basic authentication with that password.
  for (const auto& req : gt.requests()) EXPECT_TRUE(req.header("Authorization").starts_with("Basic ")) << req.path;

  // Plainly echoed as a secret, it is masked on the error line.
  gt.failNext("GET", "/repos/alice/repo/pulls/1", 500, "login alice with password " + password + " failed");
  auto failed = kov({"pr", "view", "1"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(has(errorText(failed.err), "login alice with password **** failed")) << failed.err;
}

// Standard error or a log file with the controls, escape sequences and
// zero-width spaces that could hide a secret taken out, raw or as a log line
// escapes them.
std::string readable(std::string text) {
  for (const char* escaped : {"\\x1b", "\\x00", "\\u001b", "\\u0000", "\\u200b", "\\u200B", "\u200b"}) {
    for (auto at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at)) {
      text.erase(at, std::string(escaped).size());
    }
  }
  std::string out;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 || c == '\n') out.push_back(c);
  }
  return out;
}

TEST_F(SecretMasking, AnEchoedTokenWithControlsInsideShowsNowhere) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string token = "ghp_echoedTokenControls05";
  gh.addToken(token, "octocat");
  alwaysSet("GITHUB_TOKEN=" + token);
  // An ESC that swallows the next letter on a terminal, a NUL and a
  // zero-width space.
  const std::string echoed = std::string("ghp_ech\x1boed\0Token\u200bControls05", 30);
  const std::string logFile = env.root() + "/kov.log";
  struct Case {
    const char* name;
    Words flags;
  } cases[] = {
      {"text log lines", {"--log-level", "debug"}},
      {"JSON log lines", {"--log-level", "debug", "--log-format", "json"}},
      {"a log file", {"--log-file", logFile, "--log-level", "debug"}},
  };
  for (const auto& c : cases) {
    // The error line of a failed request shows what the server said.
    gh.failNext("GET", "/repos/o/r/pulls", 500, "token " + echoed + " refused\x1b[2J");
    Words args = {"pr", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 1) << c.name << r.err;
    EXPECT_TRUE(has(errorText(r.err), ": 500 token **** refused")) << c.name << "\n" << r.err;
    EXPECT_FALSE(has(readable(r.out + r.err), token)) << c.name << "\n" << r.err;
    const bool toFile = c.flags[0] == "--log-file";
    std::string logged = toFile ? ReadFileOrEmpty(logFile) : r.err;
    EXPECT_TRUE(has(logged, "Command failed")) << c.name << "\n" << logged;
    EXPECT_FALSE(has(readable(logged), token)) << c.name << "\n" << logged;

    // The check of the credential fails the same way: its log line shows
    // what the server said, with the mask in the token's place.
    gh.failNext("GET", "/user", 500, "token " + echoed + " refused\x1b[2J");
    if (toFile) (void)core::WriteFileAtomic(logFile, "", 0600);
    auto v = kov(args);
    EXPECT_EQ(v.exitCode, 1) << c.name << v.err;
    EXPECT_FALSE(has(readable(v.out + v.err), token)) << c.name << "\n" << v.err;
    logged = toFile ? ReadFileOrEmpty(logFile) : v.err;
    EXPECT_TRUE(has(logged, "token ****")) << c.name << "\n" << logged;
    EXPECT_FALSE(has(readable(logged), token)) << c.name << "\n" << logged;
  }
}

// The password of a push mirror goes to the server, which writes it into an
// address percent-encoded: an error that echoes that form shows the mask.
TEST_F(SecretMasking, APasswordPercentEncodedInAnAddressIsMasked) {
  FakeGitea gt(Kind::Gitea);
  useGitea(gt);
  gt.addToken("tok-alice-0123", "alice");
  alwaysSet("KOV_TOKEN=tok-alice-0123");
  const std::string password = "pa+ss/w@rd!2024";
  const std::string encoded = "pa+ss%2Fw%40rd%212024";      // as an address carries it
  const std::string everyEscaped = "pa%2Bss%2Fw%40rd%212024";  // every reserved character escaped
  gt.failNext("POST", "/repos/alice/repo/push_mirrors", 500,
              "push to https://mirror.example.com/r.git failed: password " + encoded + " (" + everyEscaped +
                  ") refused");
  auto r = kov({"repo", "mirror", "add", "--url", "https://mirror.example.com/r.git", "--username", "bot",
                "--password", password, "--log-level", "debug"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(has(errorText(r.err), "push to https://mirror.example.com/r.git failed: password **** (****) refused"))
      << r.err;
  for (const auto& form : {password, encoded, everyEscaped}) EXPECT_FALSE(has(r.out + r.err, form)) << form;
}

}  // namespace
}  // namespace kov::testing
