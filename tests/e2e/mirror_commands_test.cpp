// The `repo mirror` commands run as a user runs them: against fake Gitea
// and Forgejo servers (requests, output in table and JSON, errors), and the
// refusals of GitHub and GitLab, which have no push mirrors.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;
using Kind = FakeGitea::Kind;

class MirrorCommands : public ForgeE2E, public ::testing::WithParamInterface<Kind> {
 protected:
  MirrorCommands() : gt(GetParam()) {}
  void SetUp() override {
    useGitea(gt);
    gt.addToken("tok-alice", "alice");
    gt.addOrg("acme", "Acme", {"alice"});
    gt.addRepo("acme", "tools");
    alwaysSet("KOV_TOKEN=tok-alice");
  }
  bool forgejo() const { return GetParam() == Kind::Forgejo; }
  Words lines(std::size_t from = 0) const {
    Words out;
    auto reqs = gt.requests();
    for (auto i = from; i < reqs.size(); ++i) {
      out.push_back(reqs[i].method + " " + reqs[i].path + (reqs[i].query.empty() ? "" : "?" + reqs[i].query));
    }
    return out;
  }
  std::size_t count() const { return gt.requests().size(); }

  FakeGitea gt;
};

INSTANTIATE_TEST_SUITE_P(Kinds, MirrorCommands, ::testing::Values(Kind::Gitea, Kind::Forgejo),
                         [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; });

TEST_P(MirrorCommands, AddListSyncRemove) {
  auto add = kov({"repo", "mirror", "add", "--url", "https://mirror.example.com/alice/repo.git", "--username", "bot",
                  "--password", "s3cret-pw", "--interval", "30m", "--sync-on-commit", "-o", "json"});
  ASSERT_EQ(add.exitCode, 0) << add.err;
  auto m = json::parse(add.out);
  EXPECT_EQ(m["RemoteAddress"], "https://mirror.example.com/alice/repo.git");
  EXPECT_EQ(m["Interval"], "30m");
  EXPECT_EQ(m["Direction"], "push");
  EXPECT_EQ(m["Platform"], forgejo() ? "forgejo" : "gitea");
  std::string remote = m["RemoteName"];
  auto stored = gt.pushMirrors("alice", "repo");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].remoteUsername, "bot");
  EXPECT_EQ(stored[0].remotePassword, "s3cret-pw");
  EXPECT_TRUE(stored[0].syncOnCommit);
  // The password goes to the server only.
  EXPECT_FALSE(has(add.out + add.err, "s3cret-pw"));
  EXPECT_EQ(lines(), (Words{"GET /user", "POST /repos/alice/repo/push_mirrors"}));

  auto from = count();
  auto list = kov({"repo", "mirror", "list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(has(list.out, remote)) << list.out;
  EXPECT_TRUE(has(list.out, "https://mirror.example.com/alice/repo.git")) << list.out;
  EXPECT_EQ(withoutLogLines(list.err), "");
  EXPECT_EQ(lines(from), (Words{"GET /user", "GET /repos/alice/repo/push_mirrors?limit=30"}));

  auto sync = kov({"repo", "mirror", "sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.err;
  EXPECT_TRUE(has(sync.out, "Mirror sync queued")) << sync.out;
  EXPECT_EQ(gt.mirrorSyncs("alice", "repo"), 1);

  auto rm = kov({"repo", "mirror", "rm", remote});
  ASSERT_EQ(rm.exitCode, 0) << rm.err;
  EXPECT_TRUE(has(rm.out, "Removed push mirror " + remote)) << rm.out;
  EXPECT_TRUE(gt.pushMirrors("alice", "repo").empty());

  // Another repository named before the remote.
  from = count();
  auto other = kov({"repo", "mirror", "list", "acme/tools", "-o", "json"});
  ASSERT_EQ(other.exitCode, 0) << other.err;
  EXPECT_EQ(json::parse(other.out), json::array());
  EXPECT_EQ(lines(from).back(), "GET /repos/acme/tools/push_mirrors?limit=30");
}

TEST_P(MirrorCommands, AnotherRepositoryAndJSONSuccess) {
  gt.addPushMirror("acme", "tools", {.remoteName = "origin-mirror", .remoteAddress = "https://m.example.com/t.git",
                                     .interval = "8h0m0s"});
  auto rm = kov({"repo", "mirror", "delete", "acme/tools", "origin-mirror", "-o", "json"});
  ASSERT_EQ(rm.exitCode, 0) << rm.err;
  EXPECT_TRUE(has(rm.out, "Removed push mirror origin-mirror")) << rm.out;
  EXPECT_TRUE(gt.pushMirrors("acme", "tools").empty());
  EXPECT_EQ(lines().back(), "DELETE /repos/acme/tools/push_mirrors/origin-mirror");

  auto sync = kov({"repo", "mirror", "sync", "acme/tools", "-o", "json"});
  ASSERT_EQ(sync.exitCode, 0) << sync.err;
  auto j = json::parse(sync.out);
  EXPECT_TRUE(has(j.dump(), "Mirror sync queued")) << sync.out;
  EXPECT_EQ(gt.mirrorSyncs("acme", "tools"), 1);
}

TEST_P(MirrorCommands, StoredTokenOnlyWhenAskedFor) {
  env.writeFile("data/auth.yml",
                "hosts:\n  mirror.example.com:\n    token: stored-tok\n    user: bob\n    platform: gitea\n"
                "activeaccounts:\n  mirror.example.com: bob\n",
                0600);
  auto plain = kov({"repo", "mirror", "add", "-u", "https://mirror.example.com/bob/r.git"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  auto asked = kov({"repo", "mirror", "add", "-u", "https://mirror.example.com/bob/r2.git", "--dest-account", "bob"});
  ASSERT_EQ(asked.exitCode, 0) << asked.err;
  auto stored = gt.pushMirrors("alice", "repo");
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].remotePassword, "");
  EXPECT_EQ(stored[1].remoteUsername, "bob");
  EXPECT_EQ(stored[1].remotePassword, "stored-tok");
  EXPECT_FALSE(has(asked.out + asked.err, "stored-tok"));
}

TEST_P(MirrorCommands, ArgumentAndIntervalErrorsSendNothing) {
  struct Case {
    Words args;
    std::string error;
  } cases[] = {
      {{"repo", "mirror", "add", "-u", "https://m.example.com/r.git", "--interval", "5m"},
       "Error: mirror interval must be 0 or at least 10m0s\nSuggestion: Check the value of 'interval'\n"},
      {{"repo", "mirror", "add", "-u", "https://m.example.com/r.git", "--interval", "1d"},
       "Error: mirror interval must use only h, m, and s time units\nSuggestion: Check the value of 'interval'\n"},
      {{"repo", "mirror", "add", "-u", "https://m.example.com/r.git", "--interval", "10"},
       "Error: mirror interval must be a valid duration such as 8h0m0s, 30m, or 0\n"
       "Suggestion: Check the value of 'interval'\n"},
      {{"repo", "mirror", "add"},
       "Error: git remote repository URL is required\nSuggestion: Check the value of 'url'\n"},
      {{"repo", "mirror", "list", "acme"}, "Error: repository must be in OWNER/REPO format\n"},
      {{"repo", "mirror", "sync", "acme/"}, "Error: repository must be in OWNER/REPO format\n"},
      {{"repo", "mirror", "remove", "a/b", "c", "d"}, "Error: accepts 1 or 2 args, received 3\n"},
      {{"repo", "mirror", "frobnicate"}, "Error: unknown repo mirror subcommand: frobnicate\n"},
  };
  for (const auto& c : cases) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args.back();
    EXPECT_EQ(errorText(r.err), c.error) << c.args.back();
    EXPECT_EQ(r.out, "") << c.args.back();
  }
  // The interval and URL checks come before the connection: not even the
  // credential check is sent.
  EXPECT_EQ(gt.requests().size(), 0u);
}

// Addresses kov cannot read the way git reads them are refused before any
// request: above all, no stored token of another host is handed to a
// server through an address whose real host is elsewhere.
TEST_P(MirrorCommands, UnreadableAddressesAreRefusedBeforeAnyRequest) {
  env.writeFile("data/auth.yml",
                "hosts:\n  github.com:\n    token: ghp_githubStoredToken\n    user: alice\n    platform: github\n"
                "  code.example.test:\n    token: codeStoredToken\n    user: alice\n    platform: gitea\n",
                0600);
  const std::string suggestion = "\nSuggestion: Check the value of 'url'\n";
  struct Case {
    std::string url, error;
  } cases[] = {
      {"https://evil.test/%zz@github.com:1",
       "invalid git remote repository URL \"https://evil.test/%zz@github.com:1\": parse "
       "\"https://evil.test/%zz@github.com:1\": invalid URL escape \"%zz\""},
      {"https://github.com evil.test/r.git",
       "invalid git remote repository URL \"https://github.com evil.test/r.git\": parse "
       "\"https://github.com evil.test/r.git\": invalid character \" \" in host name"},
      {"file:///srv/r.git",
       "invalid git remote repository URL \"file:///srv/r.git\": unsupported scheme \"file\" (use https, http, ssh "
       "or git)"},
      // A user name is no secret: the address shows as it was given.
      {"https://a@evil.test@github.com/r.git",
       "invalid git remote repository URL \"https://a@evil.test@github.com/r.git\": more than one \"@\" before the "
       "host"},
      // Options, transports and local paths in the guise of an address.
      {"-oProxyCommand=touch:r.git", "invalid git remote repository URL \"-oProxyCommand=touch:r.git\": starts with \"-\""},
      {"git@-oProxyCommand:r.git",
       "invalid git remote repository URL \"git@-oProxyCommand:r.git\": invalid host \"-oProxyCommand\""},
      {"ext::sh -c touch% /tmp/pwned",
       "invalid git remote repository URL \"ext::sh -c touch% /tmp/pwned\": unsupported scheme \"ext\" (use https, "
       "http, ssh or git)"},
      {"file:srv/r.git",
       "invalid git remote repository URL \"file:srv/r.git\": unsupported scheme \"file\" (use https, http, ssh or git)"},
      {"./github.com:r.git",
       "invalid git remote repository URL \"./github.com:r.git\": not a URL or a user@host:path address"},
      {"evil\u3002github.com:r.git",
       "invalid git remote repository URL \"evil\u3002github.com:r.git\": invalid host \"evil\u3002github.com\""},
      // A control character anywhere: at the end (a script's line feed),
      // inside, in the fragment.
      {"https://code.example.test/alice/r.git\n",
       "invalid git remote repository URL \"https://code.example.test/alice/r.git\\n\": control character in address"},
      {"https://code.example.test/alice/r\x01.git",
       "invalid git remote repository URL \"https://code.example.test/alice/r\\x01.git\": control character in "
       "address"},
      {"https://code.example.test/alice/r.git#x\x1b[2Jy",
       "invalid git remote repository URL \"https://code.example.test/alice/r.git#x\\x1b[2Jy\": control character "
       "in address"},
      // A path or a user name that ssh takes for an option.
      {"example.com:--upload-pack=x",
       "invalid git remote repository URL \"example.com:--upload-pack=x\": path starts with \"-\""},
      {"ssh://%2Doopt@h/r", "invalid git remote repository URL \"ssh://%2Doopt@h/r\": user name starts with \"-\""},
      // Addresses that name one host to kov's reading and another to git's:
      // code.example.test's credential would go with a push elsewhere.
      // (What stands between the first ":" and the "@" is a password to a
      // refusal, however short.)
      {"code.example.test:x@[2001:db8::1]:r.git",
       "invalid git remote repository URL \"code.example.test:****@[2001:db8::1]:r.git\": two hosts, "
       "\"code.example.test\" and \"2001:db8::1\""},
      {"ssh://code.example.test#@evil.example/r.git",
       "invalid git remote repository URL \"ssh://code.example.test#@evil.example/r.git\": two hosts, "
       "\"code.example.test\" and \"evil.example\""},
  };
  for (const auto& c : cases) {
    auto r = kov({"repo", "mirror", "add", "--url", c.url, "--username", "alice"});
    EXPECT_EQ(r.exitCode, 1) << c.url;
    EXPECT_EQ(errorText(r.err), "Error: " + c.error + suggestion) << c.url;
    EXPECT_EQ(r.out, "") << c.url;
    EXPECT_FALSE(has(r.out + r.err, "ghp_githubStoredToken")) << c.url;
    EXPECT_FALSE(has(r.out + r.err, "codeStoredToken")) << c.url;
  }
  EXPECT_EQ(gt.requests().size(), 0u);
  EXPECT_TRUE(gt.pushMirrors("alice", "repo").empty());

  // The host of a readable address is the one git contacts: github.com's
  // account is not asked for a push to evil.test.
  auto r = kov({"repo", "mirror", "add", "--url", "https://github.com@evil.test/r.git", "--username", "alice"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(errorText(r.err),
            "Error: no stored token found for evil.test account alice\nSuggestion: Check the value of 'username'\n");
  EXPECT_TRUE(gt.pushMirrors("alice", "repo").empty());

  // The short form "host:path" names its host as git reads it: github.com's
  // account serves a push to github.com.
  gt.expectRefusals();  // the fake takes only URLs
  auto shortForm = kov({"repo", "mirror", "add", "--url", "github.com:alice/r.git", "--username", "alice"});
  auto body = gt.requests().back().json();
  EXPECT_EQ(body["remote_address"], "github.com:alice/r.git");
  EXPECT_EQ(body["remote_username"], "alice");
  EXPECT_EQ(body["remote_password"], "ghp_githubStoredToken");
  EXPECT_FALSE(has(shortForm.out + shortForm.err, "ghp_githubStoredToken"));
}

// Addresses git takes are sent as they are written: internationalised host
// names, IPv6 addresses in brackets, a user name in the address, a "-"
// inside a path and git's short form "host:path" with or without a user.
// (The fake server, like the real one, takes only URLs of the schemes it
// pushes over, without user information; the others reach it and it
// refuses them itself.)
TEST_P(MirrorCommands, AddressesGitTakesAreSentAsWritten) {
  const std::string invalid = "Invalid Url", withUser = "URL must not contain credentials";
  struct Case {
    std::string url;
    std::string serverRefusal;  // empty: the server takes it
  } cases[] = {
      {"https://bücher.example/u/r.git", ""},
      {"https://xn--bcher-kva.example/u/r.git", ""},
      {"ssh://[2001:db8::1]/u/r.git", ""},
      {"https://[::1]:3000/u/r.git", ""},
      {"https://mirror.example.com/my-org/my-repo.git", ""},
      {"example.com:u/r.git", invalid},
      {"git@example.com:u/r.git", invalid},
      {"git@example.com:my-org/my-repo.git", invalid},
      {"[2001:db8::1]:u/r.git", invalid},
      {"ssh://git@[2001:db8::1]/r.git", withUser},
      {"https://dest@example.com/o/r.git", withUser},
  };
  gt.expectRefusals();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto from = count();
    auto r = kov({"repo", "mirror", "add", "--url", c.url, "-o", "json"});
    ASSERT_EQ(lines(from), (Words{"GET /user", "POST /repos/alice/repo/push_mirrors"}));
    EXPECT_EQ(gt.requests().back().json()["remote_address"], c.url);
    EXPECT_FALSE(has(r.err, "invalid git remote repository URL")) << r.err;
    if (c.serverRefusal.empty()) {
      ASSERT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(json::parse(r.out)["RemoteAddress"], c.url);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(has(r.err, c.serverRefusal)) << r.err;
    }
  }
  EXPECT_EQ(gt.pushMirrors("alice", "repo").size(), 5u);
}

// Blanks around an address are no part of it: the address checked, whose
// host's stored account serves it, is the address sent.
TEST_P(MirrorCommands, BlanksAroundTheAddressAreNotSent) {
  env.writeFile("data/auth.yml",
                "hosts:\n  code.example.test:\n    token: codeStoredToken\n    user: bob\n    platform: gitea\n", 0600);
  auto r = kov({"repo", "mirror", "add", "--url", "  https://code.example.test/bob/r.git \u3000", "--dest-account", "bob",
                "-o", "json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["RemoteAddress"], "https://code.example.test/bob/r.git");
  ASSERT_EQ(lines(), (Words{"GET /user", "POST /repos/alice/repo/push_mirrors"}));
  auto body = gt.requests().back().json();
  EXPECT_EQ(body["remote_address"], "https://code.example.test/bob/r.git");
  EXPECT_EQ(body["remote_username"], "bob");
  EXPECT_EQ(body["remote_password"], "codeStoredToken");
}

TEST_P(MirrorCommands, SyncFailureText) {
  gt.failNext("POST", "/repos/alice/repo/push_mirrors-sync", 403, "forbidden");
  auto r = kov({"repo", "mirror", "sync"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(errorText(r.err),
            "Error: Command: repo mirror sync\npush mirror sync failed: 403 Forbidden\n"
            "Suggestion: Check if alice/repo is a mirrored repository and you have admin access\n");
  EXPECT_EQ(r.out, "");
}

// The help of the credential flags tells when the stored credentials are
// used, and no more: without a password they are not used on their own.
TEST_P(MirrorCommands, CredentialFlagsHelp) {
  auto r = kov({"repo", "mirror", "add", "--help"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* text :
       {"--password string       remote repository password or token (discouraged); without it, stored "
        "credentials are used only with --auth-from, --dest-account or --username, else the mirror gets none\n",
        "--auth-from string      auth host to read destination credentials from (defaults to host parsed from "
        "--url); stored credentials are used only with --auth-from, --dest-account or --username\n"}) {
    EXPECT_TRUE(has(r.out, text)) << r.out;
  }
  EXPECT_FALSE(has(r.out, "stored auth is used when omitted")) << r.out;
  EXPECT_EQ(gt.requests().size(), 0u);
}

class MirrorRefusals : public ForgeE2E {
 protected:
  // Every mirror command, once connected, refuses with the platform's name;
  // nothing but the credential check is sent.
  template <class Fake>
  void expectRefusals(Fake& fake, const std::string& name) {
    for (const Words& args : {Words{"repo", "mirror", "list"}, Words{"repo", "mirror", "sync"},
                              Words{"repo", "mirror", "add", "-u", "https://m.example.com/r.git"},
                              Words{"repo", "mirror", "remove", "m1"}}) {
      auto r = kov(args);
      EXPECT_EQ(r.exitCode, 1) << args[2];
      EXPECT_EQ(errorText(r.err), "Error: repo mirror on " + name + " is not supported\n") << args[2];
      EXPECT_EQ(r.out, "");
    }
    for (const auto& req : fake.requests()) EXPECT_EQ(req.path, "/user");
  }
};

TEST_F(MirrorRefusals, GitHub) {
  FakeGitHub gh;
  useGitHub(gh);
  gh.addToken("ghp_x", "octocat");
  alwaysSet("GH_TOKEN=ghp_x");
  expectRefusals(gh, "GitHub");
}

TEST_F(MirrorRefusals, GitLab) {
  FakeGitLab gl;
  useGitLab(gl);
  gl.addToken("glpat_x", "root");
  alwaysSet("GITLAB_TOKEN=glpat_x");
  expectRefusals(gl, "GitLab");
}

}  // namespace
}  // namespace kov::testing
