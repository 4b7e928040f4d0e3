// What the masking of secrets leaves as it came and what it hides, with the
// built program against fake servers: a user name in a clone link, text
// beside an address, a short password that is also an ordinary word of a
// record are carried exactly in every format; a token that a server echoes
// with control and invisible characters inside, and the percent-encoded
// form of a password sent in an address, show nowhere: not on standard
// error, not in a log line, not in the --log-file file.
#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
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


// --- a token at the cut of a long error message ---

// Every 12-character piece of a token.
std::vector<std::string> piecesOf(const std::string& token) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + 12 <= token.size(); ++at) out.push_back(token.substr(at, 12));
  return out;
}

// The first piece of the token that text shows, or "".
std::string shownPiece(const std::string& text, const std::string& token) {
  for (const auto& piece : piecesOf(token)) {
    if (has(text, piece)) return piece;
  }
  return "";
}

// A server that echoes the token deep in a long error message: wherever the
// token stands against the cut of the error's text (4 KiB), no piece of it
// shows on the error line, in the log lines on standard error or in the
// log file; the words before it are shown up to the cut.
class TokenAtTheCut : public ForgeE2E {
 protected:
  struct Forge {
    std::string token;
    std::function<void(const std::string& message)> failListing;  // the listing `pr list` reads
    std::function<void(const std::string& message)> failCheck;    // the credential check
  };

  // A message of `before` bytes of words, the token, and a few hundred
  // bytes of words after it, so that the text is cut wherever the token
  // stands.
  static std::string message(std::size_t before, const std::string& token) {
    std::string text;
    while (text.size() < before) text += "words ";
    text.resize(before);
    text += token;
    while (text.size() < before + 400) text += " and more";
    return text;
  }

  // The token from just before the cut to just past it, at every offset:
  // the error line of a failed listing, and the log line of a failed
  // credential check, on standard error and in the log file by turns.
  void slide(const Forge& f) {
    const std::string logFile = env.root() + "/kov.log";
    for (std::size_t before = 4096 - f.token.size(); before <= 4096; ++before) {
      SCOPED_TRACE(before);
      f.failListing(message(before, f.token));
      auto r = kov({"pr", "list", "--log-level", "debug"});
      EXPECT_EQ(r.exitCode, 1);
      auto text = errorText(r.err);
      EXPECT_TRUE(has(text, "words words ")) << text.substr(0, 300);
      EXPECT_TRUE(has(text, " more bytes not shown)")) << text.substr(text.size() - 300);
      EXPECT_EQ(shownPiece(r.out + r.err, f.token), "") << r.err;

      const bool toFile = before % 2;
      if (toFile) (void)core::WriteFileAtomic(logFile, "", 0600);
      f.failCheck(message(before, f.token));
      Words args = {"pr", "list", "--log-level", "debug"};
      if (toFile) args.insert(args.end(), {"--log-file", logFile});
      auto v = kov(args);  // Bitbucket goes on past a failed check: the exit status is not the point
      auto logged = toFile ? ReadFileOrEmpty(logFile) : v.err;
      EXPECT_TRUE(has(logged, " more bytes not shown)")) << logged;
      EXPECT_EQ(shownPiece(v.out + v.err, f.token), "") << v.err;
      EXPECT_EQ(shownPiece(logged, f.token), "") << logged;
    }
  }
};

TEST_F(TokenAtTheCut, GitHubShowsNoPieceOfIt) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string token = "ghp_" + std::string("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
  gh.addToken(token, "octocat");
  alwaysSet("GITHUB_TOKEN=" + token);
  slide({token, [&](const std::string& m) { gh.failNext("GET", "/repos/o/r/pulls", 500, m); },
         [&](const std::string& m) { gh.failNext("GET", "/user", 500, m); }});
}

TEST_F(TokenAtTheCut, GitLabShowsNoPieceOfIt) {
  FakeGitLab gl;
  useGitLab(gl);
  const std::string token = "glpat-" + std::string("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7");
  gl.addToken(token, "root");
  alwaysSet("GITLAB_TOKEN=" + token);
  slide({token, [&](const std::string& m) { gl.failNext("GET", "/projects/group%2Fproj/merge_requests", 500, m); },
         [&](const std::string& m) { gl.failNext("GET", "/user", 500, m); }});
}

TEST_F(TokenAtTheCut, GiteaShowsNoPieceOfIt) {
  FakeGitea gt(Kind::Forgejo);
  useGitea(gt);
  const std::string token = "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8S9t0";
  gt.addToken(token, "alice");
  alwaysSet("KOV_TOKEN=" + token);
  slide({token, [&](const std::string& m) { gt.failNext("GET", "/repos/alice/repo/pulls", 500, m); },
         [&](const std::string& m) { gt.failNext("GET", "/user", 500, m); }});
}

TEST_F(TokenAtTheCut, BitbucketShowsNoPieceOfIt) {
  FakeBitbucket bb;
  useBitbucket(bb);
  const std::string token = "ATBB" + std::string("A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8");
  bb.addToken(token, "bob");
  alwaysSet("BITBUCKET_TOKEN=" + token);
  slide({token, [&](const std::string& m) { bb.failNext("GET", "/repositories/bob/repo/pullrequests", 500, m); },
         [&](const std::string& m) { bb.failNext("GET", "/user", 500, m); }});
}

// --- passwords of addresses, whatever characters they hold ---

// A password of letters outside ASCII, of characters no address allows, of
// CJK letters: masked on the line that refuses the address and in a
// server's message that quotes it; the user name, the host and the text
// around stay exactly as they were. A user name alone shows as it is.
TEST_F(SecretMasking, APasswordOfAnyCharactersIsMaskedInAnAddress) {
  FakeGitea gt(Kind::Gitea);
  useGitea(gt);
  gt.addToken("tok-alice-0123", "alice");
  alwaysSet("KOV_TOKEN=tok-alice-0123");
  for (const std::string password : {"pässwörter9", "pa{ss}wd77|x^y", "密码密码密码"}) {
    SCOPED_TRACE(password);
    const std::string address = "https://dest:" + password + "@example.com/o/r.git";
    const std::string masked = "https://dest:****@example.com/o/r.git";

    // kov refuses the address before any request.
    auto before = gt.requests().size();
    auto refused = kov({"repo", "mirror", "add", "-u", address});
    EXPECT_EQ(refused.exitCode, 1);
    auto text = errorText(refused.err);
    EXPECT_TRUE(text.starts_with("Error: invalid git remote repository URL \"" + masked + "\": ")) << text;
    EXPECT_FALSE(has(refused.out + refused.err, password)) << refused.err;
    EXPECT_EQ(gt.requests().size(), before);

    // A server's message quotes it (a listing of mirrors that fails).
    gt.failNext("GET", "/repos/alice/repo/push_mirrors", 500,
                "见" + address + "，mirror «" + address + "» is unreachable");
    auto listed = kov({"repo", "mirror", "list", "--log-level", "debug"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_TRUE(has(errorText(listed.err), "见" + masked + "，mirror «" + masked + "» is unreachable"))
        << listed.err;
    EXPECT_FALSE(has(listed.out + listed.err, password)) << listed.err;
  }

  // A password that holds what ends an address in running text (a quote, a
  // blank, a backslash, an angle bracket): kov still refuses the address,
  // and the password it was typed with shows nowhere; the user name does.
  for (const std::string password : {"pa\"ss", "pass word", "pa\\ss<x>y", "pass wö\"rd"}) {
    SCOPED_TRACE(password);
    auto refused = kov({"repo", "mirror", "add", "-u", "https://dest:" + password + "@example.com/o/r.git"});
    EXPECT_EQ(refused.exitCode, 1);
    auto text = errorText(refused.err);
    EXPECT_TRUE(text.starts_with("Error: invalid git remote repository URL \"https://dest:")) << text;
    EXPECT_FALSE(has(refused.out + refused.err, password)) << refused.err;
    for (const auto& word : core::Fields(password)) {
      EXPECT_FALSE(has(text, std::string(word))) << text;
    }
  }

  // Legitimate neighbours: a user name alone, and the same words without a
  // password, exactly as they came.
  const std::string userOnly = "见https://alice@example.com/o/r.git，联系bob@example.org «pässwörter9»";
  gt.failNext("GET", "/repos/alice/repo/push_mirrors", 500, userOnly);
  auto r = kov({"repo", "mirror", "list"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(has(errorText(r.err), userOnly)) << r.err;
  EXPECT_FALSE(has(r.err, "****")) << r.err;
}

// A password that holds what separates an address's parts ("/", "#", "?"),
// a blank or a line break: kov refuses the address, and no 4-character
// piece of the password shows, where the refusal quotes the address or a
// piece of it (a port after the ":", a host after an "@"), on standard
// output, on standard error or in the log file. Beside it, the same
// password escaped is accepted and sent as written, and a user name alone
// shows in its refusal.
TEST_F(SecretMasking, ARefusedAddressShowsNoPieceOfItsPassword) {
  FakeGitea gt(Kind::Gitea);
  useGitea(gt);
  gt.addToken("tok-alice-0123", "alice");
  alwaysSet("KOV_TOKEN=tok-alice-0123");
  struct Case {
    std::string password, address;
  };
  auto https = [](const std::string& password) { return "https://dest:" + password + "@example.com/o/r.git"; };
  std::vector<Case> cases;
  for (const std::string password : {"Pa/ss1234Qzrd", "Qzxv/Wk9371", "Qzxv#Wk9371", "Qzxv?Wk9371", "Qzxv Wk/9371",
                                     "Qzxv\nWk9371", "Qz#x/V?k 93\n71Wq", "Qz@xv!K:93/71Wq"}) {
    cases.push_back({password, https(password)});
  }
  // Without a scheme: the user of git's short form; and a password whose
  // escapes git decodes before it reads the host.
  cases.push_back({"Qzxv/Wk9371", "de st:Qzxv/Wk9371@example.com:o/r.git"});
  cases.push_back({"pa%2Fss9371Qzrd", "ssh://git:pa%2Fss9371Qzrd@example.com/o/r.git"});

  const std::string logFile = env.root() + "/kov.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // Every 4-character piece: as typed, as a refusal quotes it, decoded.
    std::vector<std::string> pieces;
    const std::string quoted = core::Quote(c.password);
    std::string decoded = c.password;
    if (auto at = decoded.find("%2F"); at != std::string::npos) decoded.replace(at, 3, "/");
    for (const std::string& form : {c.password, quoted.substr(1, quoted.size() - 2), decoded}) {
      for (std::size_t at = 0; at + 4 <= form.size(); ++at) pieces.push_back(form.substr(at, 4));
    }
    for (bool toFile : {false, true}) {
      (void)core::WriteFileAtomic(logFile, "", 0600);
      Words args = {"repo", "mirror", "add", "--url", c.address, "--log-level", "debug"};
      if (toFile) args.insert(args.end(), {"--log-file", logFile});
      auto before = gt.requests().size();
      auto r = kov(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(gt.requests().size(), before);
      auto text = errorText(r.err);
      EXPECT_TRUE(text.starts_with("Error: invalid git remote repository URL \"")) << text;
      EXPECT_TRUE(has(text, "****")) << text;
      const std::string shown = r.out + r.err + ReadFileOrEmpty(logFile);
      for (const auto& piece : pieces) EXPECT_FALSE(has(shown, piece)) << piece << "\n" << text;
    }
  }

  // A piece shorter than four characters that a reason quotes is masked
  // too; a quoted piece from outside the password (the scheme, the user,
  // the host) is shown as it was typed.
  const struct {
    std::string address, line;
  } lines[] = {
      {"https://dest:Pa/ss1234word@example.com/o/r.git",
       "invalid git remote repository URL \"https://dest:****@example.com/o/r.git\": parse "
       "\"https://dest:****@example.com/o/r.git\": invalid port \":****\" after host"},
      {"https://dest:P#ss1234word@example.com/o/r.git",
       "invalid git remote repository URL \"https://dest:****@example.com/o/r.git\": parse "
       "\"https://dest:****\": invalid port \":****\" after host"},
      {"ftp://dest:ftp/x@example.com/o/r.git",
       "invalid git remote repository URL \"ftp://dest:****@example.com/o/r.git\": parse "
       "\"ftp://dest:****@example.com/o/r.git\": invalid port \":****\" after host"},
      {"de st:Qz/Wk9371@example.com:o/r.git",
       "invalid git remote repository URL \"de st:****@example.com:o/r.git\": invalid host \"de st\""},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.address);
    expectRefused(kov({"repo", "mirror", "add", "--url", l.address}), l.line);
  }

  // The password escaped: kov takes the address and sends it exactly as
  // written (the server, which wants credentials in their own fields,
  // answers for itself).
  const std::string escaped = "https://dest:Pa%2Fss1234Qzrd%23x@example.com/o/r.git";
  gt.expectRefusals();
  auto taken = kov({"repo", "mirror", "add", "--url", escaped});
  EXPECT_FALSE(has(taken.err, "invalid git remote repository URL")) << taken.err;
  ASSERT_EQ(gt.requests().back().method + " " + gt.requests().back().path, "POST /repos/alice/repo/push_mirrors");
  EXPECT_EQ(gt.requests().back().json()["remote_address"], escaped);

  // A user name without a password shows in the refusal as it was typed.
  const std::string userOnly = "https://alice@exa mple.com/o/r.git";
  auto refused = kov({"repo", "mirror", "add", "--url", userOnly});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(errorText(refused.err).starts_with("Error: invalid git remote repository URL \"" + userOnly + "\": "))
      << refused.err;
  EXPECT_FALSE(has(refused.err, "****")) << refused.err;
}

// --- every copy of a secret ---

// The password of an address with an escape sequence introducer inside it,
// then the token with a colour inside it: the mask takes the introducer
// away, and the copy of the token that the introducer's string hid is then
// shown unless the masked text is looked at again. The token with a
// hyperlink's or a title's introducer and parameters four characters before
// its end, closed by BEL: a terminal would show all but those four. Every
// copy is masked on the error line, in the log lines and in the log file. A
// message with colour codes, a hyperlink and a title and no secret shows as
// before, its controls gone.
TEST_F(SecretMasking, EveryCopyIsMaskedWhateverAMaskTakesAway) {
  FakeGitHub gh;
  useGitHub(gh);
  const std::string token = "ghp_introducerCopies0123456789abcdefgh";
  gh.addToken(token, "octocat");
  alwaysSet("GITHUB_TOKEN=" + token);
  const std::string split = token.substr(0, 16) + "\x1b[0m" + token.substr(16);  // a colour inside
  ASSERT_EQ(token.size(), 38u);
  const std::string near = token.substr(0, 34), last = token.substr(34);
  const std::string logFile = env.root() + "/kov.log";
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"ESC ] inside the password", "mirror https://x:y\x1b]@h failed; token " + split + "\x1b[0m…"},
      {"ESC ] just before the password", "mirror https://x:\x1b]y@h failed; token " + split + " refused"},
      {"ESC P inside the password", "mirror https://x:y\x1bP@h failed; token " + split + " refused"},
      {"U+009D inside the password", "mirror https://x:y\u009d@h failed; token " + split + " refused"},
      {"U+009B just before the token", "token \u009b" + token + " and " + split + " refused"},
      {"a hyperlink's ESC ] 8 ; ; before the last four", "token " + near + "\x1b]8;;" + last + "\a refused"},
      {"a hyperlink's options with an id", "token " + near + "\x1b]8;id=1;" + last + "\a refused"},
      {"a title's ESC ] 0 ;", "token " + near + "\x1b]0;" + last + "\a refused"},
      {"U+009D and a hyperlink's parameters", "token " + near + "\u009d8;;" + last + "\a refused"},
      {"U+009D and a title's parameters", "token " + near + "\u009d0;" + last + "\a refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gh.failNext("GET", "/repos/o/r/pulls", 500, c.message);
    auto r = kov({"pr", "list", "--log-level", "debug"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(has(errorText(r.err), ": 500 ")) << r.err;
    EXPECT_EQ(shownPiece(readable(r.out + r.err), token), "") << r.err;

    (void)core::WriteFileAtomic(logFile, "", 0600);
    gh.failNext("GET", "/user", 500, c.message);
    auto v = kov({"pr", "list", "--log-level", "debug", "--log-file", logFile});
    EXPECT_EQ(v.exitCode, 1);
    auto logged = ReadFileOrEmpty(logFile);
    EXPECT_TRUE(has(logged, "****")) << logged;
    EXPECT_EQ(shownPiece(readable(v.out + v.err), token), "") << v.err;
    EXPECT_EQ(shownPiece(readable(logged), token), "") << logged;
  }
  gh.failNext("GET", "/repos/o/r/pulls", 500, cases[0].message);
  auto r = kov({"pr", "list"});
  EXPECT_TRUE(has(errorText(r.err), ": 500 mirror https://x:****@h failed; token ****… []\n")) << r.err;
  gh.failNext("GET", "/repos/o/r/pulls", 500, cases[5].message);
  r = kov({"pr", "list"});
  EXPECT_TRUE(has(errorText(r.err), ": 500 token **** refused []\n")) << r.err;

  const std::string noSecret =
      "\x1b[1mbuild\x1b[0m \x1b]8;;https://ci.example/1\afailed\x1b]8;;\a at step 8;;cdef\x1b]0;title\a";
  gh.failNext("GET", "/repos/o/r/pulls", 500, noSecret);
  r = kov({"pr", "list"});
  EXPECT_TRUE(has(errorText(r.err), ": 500 build failed at step 8;;cdef []\n")) << r.err;
  gh.failNext("GET", "/user", 500, noSecret);
  (void)core::WriteFileAtomic(logFile, "", 0600);
  auto v = kov({"pr", "list", "--log-level", "debug", "--log-file", logFile});
  auto logged = ReadFileOrEmpty(logFile);
  EXPECT_TRUE(has(logged, "build\\x1b[0m \\x1b]8;;https://ci.example/1\\afailed")) << logged;
  EXPECT_FALSE(has(r.out + r.err + v.out + v.err + logged, "****")) << r.err << logged;
}

// --- where an address ends ---

// A pull request body with an address, a line break and a mail address: the
// address ends at the line break, and nothing is masked; the neighbour
// with a password is.
TEST_F(SecretMasking, AnAddressEndsAtALineBreakOrATab) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_addressEnds0123", "octocat");
  alwaysSet("GITHUB_TOKEN=ghp_addressEnds0123");
  const std::string body = "Docs: https://example.com\nmailto:bob@example.org\nSee https://example.com\tmailto:bob@example.org";
  const std::string neighbour = "Mirror: https://bob:secret@host/r.git";
  auto n = gh.addPull("o", "r", {.title = "Docs", .body = body + "\n" + neighbour, .head = "docs"});

  for (const char* format : {"json", "yaml"}) {
    auto view = kov({"pr", "view", std::to_string(n), "-o", format});
    ASSERT_EQ(view.exitCode, 0) << view.err;
    EXPECT_TRUE(has(view.out, "mailto:bob@example.org")) << view.out;
    EXPECT_FALSE(has(view.out, "mailto:****")) << view.out;
    EXPECT_TRUE(has(view.out, "Mirror: https://bob:****@host/r.git")) << view.out;
    EXPECT_FALSE(has(view.out, "secret")) << view.out;
    if (std::string(format) == "json") {
      EXPECT_EQ(json::parse(view.out)["Body"], body + "\n" + "Mirror: https://bob:****@host/r.git");
    }
  }
}

// --- addresses and the text that runs on from them ---

// One table, both sides, in a record's text (the view's table and its
// JSON) and in a server's message (the error line): the password of an
// address is masked whatever it holds; text that runs on from an address
// with no blank (a Markdown table, brackets, CJK words), e-mail addresses,
// mentions, an scp-like and an IPv6 address are shown exactly.
TEST_F(SecretMasking, AddressPasswordsAreMaskedAndTheTextBesideThemShownExactly) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_maskingTable0123", "octocat");
  alwaysSet("GITHUB_TOKEN=ghp_maskingTable0123");
  struct Case {
    std::string text, shown;  // shown empty: exactly as it came
  } cases[] = {
      {"https://dest:pässwörter9@example.com/o/r.git", "https://dest:****@example.com/o/r.git"},
      {"https://dest:pa{ss}wd77|x^y@h/", "https://dest:****@h/"},
      {"https://dest:密码密码密码@h/", "https://dest:****@h/"},
      {"https://u:p%40ss@h/", "https://u:****@h/"},
      {"ssh://git:secret@h:2222/r", "ssh://git:****@h:2222/r"},
      {"|[home](https://example.com)|[mail](mailto:bob@example.org) |", ""},
      {"お問い合わせはhttps://example.comの管理者:admin@example.com まで", ""},
      {"官网https://example.com邮箱:bob@example.org", ""},
      {"[a](https://example.com),[b](mailto:bob@example.org)", ""},
      {"{https://h.example}:{x}@y", ""},
      {"https://h.example|x:y@z.example", ""},
      {"write to bob.smith+kov@example.co.uk or admin@example.com", ""},
      {"thanks @alice, cc @bob:", ""},
      {"git@host:o/r.git", ""},
      {"http://[::1]:8080/x", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string shown = c.shown.empty() ? c.text : c.shown;
    const std::string n = std::to_string(gh.addIssue("o", "r", {.title = c.text, .body = "See " + c.text}));

    auto view = kov({"issue", "view", n});
    ASSERT_EQ(view.exitCode, 0) << view.err;
    EXPECT_TRUE(has(view.out, "  Title:   " + shown + "\n")) << view.out;
    auto asJSON = kov({"issue", "view", n, "-o", "json"});
    ASSERT_EQ(asJSON.exitCode, 0) << asJSON.err;
    auto issue = json::parse(asJSON.out);
    EXPECT_EQ(issue["Title"], shown);
    EXPECT_EQ(issue["Body"], "See " + shown);

    gh.failNext("GET", "/repos/o/r/pulls", 500, c.text);
    auto failed = kov({"pr", "list"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_TRUE(has(errorText(failed.err), ": 500 " + shown + " []\n")) << failed.err;
    if (c.shown.empty()) {
      for (const auto* r : {&view, &asJSON, &failed}) EXPECT_FALSE(has(r->out + r->err, "****")) << r->out << r->err;
    }
  }
}

}  // namespace
}  // namespace kov::testing
