// The credential helper's protocol, its lookup order and what it refuses,
// and the recording of `store`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>

#include "authstore/auth_config.hpp"
#include "authstore/auth_store.hpp"
#include "errors/kov_error.hpp"
#include "credhelper/git_auth_fixture.hpp"
#include "credhelper/git_credential_helper.hpp"
#include "secureauth/keyring.hpp"
#include "support/fake_keyring.hpp"

namespace kov::credhelper {
namespace {

// Runs one helper operation on a request text; standard output and error.
struct HelperRun {
  // Everything the helper wrote to its writer, that is, the username and password lines git would
  // read.
  std::string out;
  // The operation's returned error, tested as a boolean that is false when the operation
  // succeeded.
  core::Error err;
};
// The request is fed through a string stream and the output is collected in a string writer, so a
// test sees exactly what git would read without starting a process.
HelperRun runHelper(const std::string& op, const std::string& request, const Deps& deps) {
  std::istringstream in(request);
  core::StringWriter out;
  auto err = ExecuteGitCredentialHelper(op, in, out, deps);
  return {out.str(), err};
}

// The message of a structured error, else the error's text.
std::string messageOf(const core::Error& err) {
  // Structured errors are compared by their Message field and other errors by their text, so one
  // expected string covers both kinds. No error gives the empty text, which the lookup table
  // relies on.
  if (auto k = core::As<errors::KOVError>(err)) return k->Message;
  return err.what();
}

std::string getRequest(const std::string& host, const std::string& extra = "") {
  // The extra lines sit between the host and the blank line that ends the request. With extra
  // username=bob, for example, the text is the protocol, host and username lines followed by an
  // empty line.
  return "protocol=https\nhost=" + host + "\n" + extra + "\n";
}

// --- the request ---

TEST(GitCredentialRequest, Parsing) {
  auto r = [](const std::string& text) {
    std::istringstream in(text);
    return parseGitCredentialRequest(in);
  };
  // Blank lines do not end the request, later lines win, lines without "="
  // and unknown keys are ignored, blanks around keys and values go.
  auto req = r("protocol=http\n\n  host = example.com:8443 \nnonsense\nwwwauth[]=Basic realm=x\nhost=git.example.com\n"
               "path=a/b.git\nurl=https://u@git.example.com/a/b.git?x=1\nusername=alice\npassword=p=w\r\n");
  ASSERT_TRUE(req) << req.err().what();
  EXPECT_EQ(req->Protocol, "http");
  EXPECT_EQ(req->Host, "git.example.com");
  EXPECT_EQ(req->Path, "a/b.git");
  EXPECT_EQ(req->URL, "https://u@git.example.com/a/b.git?x=1");
  EXPECT_EQ(req->Username, "alice");
  // A value is split at its first '=' only, so p=w survives. A carriage return directly before the
  // final newline is dropped, while one inside a line is refused, as the next test shows.
  EXPECT_EQ(req->Password, "p=w");

  // No protocol means https; the end of input ends the request.
  req = r("host=example.com");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->Protocol, "https");

  // Keys are compared exactly.
  auto missing = r("protocol=https\nHOST=example.com\n\n");
  // A missing host is reported as an invalid-input structured error, not as a request with an
  // empty host.
  ASSERT_FALSE(missing);
  auto k = core::As<errors::KOVError>(missing.err());
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Type, errors::ErrorTypeInvalidInput);
  EXPECT_EQ(k->Message, "host is required");
}

// Each request carries a carriage return or NUL inside a value, which would let a second key
// follow, or has a url line of 70 KiB. Parsing must fail.
TEST(GitCredentialRequest, RefusesLineBreaksNULAndOverlongLines) {
  const std::vector<std::string> requests = {
      "protocol=https\nhost=example.com\rhost=evil.example\n",
      "protocol=https\nhost=" + std::string("example.com\0evil.example", 24) + "\n",
      "protocol=https\nhost=example.com\nusername=alice\rpassword=x\n",
      "protocol=https\nhost=example.com\npassword=" + std::string("se\0cret", 7) + "\n",
      "protocol=https\nhost=example.com\nurl=" + std::string(70 * 1024, 'x') + "\n",
  };
  for (const auto& text : requests) {
    std::istringstream in(text);
    auto req = parseGitCredentialRequest(in);
    EXPECT_FALSE(req) << text.substr(0, 60);
    if (!req) {
      // The refusal must not echo the value: the part of the password after the NUL must not
      // appear in the error text.
      EXPECT_EQ(req.err().what().find("cret"), std::string::npos);
    }
  }
}

// --- operations ---

class GitCredentialHelper : public GitAuthTest {
 protected:
  // Each lookup increments repoLookups, so tests can assert whether the helper detected the
  // repository at all. With workingCopy unset, detection fails as it would outside a repository.
  void SetUp() override {
    // No working copy unless a test sets one.
    deps.detectCurrentRepository = [this]() -> core::Result<detect::CurrentRepository> {
      ++repoLookups;
      if (!workingCopy) return core::NewError("failed to detect repository from git remotes");
      return *workingCopy;
    };
  }

  // One helper operation with the test's dependencies.
  HelperRun runHelper(const std::string& op, const std::string& request) {
    return credhelper::runHelper(op, request, deps);
  }

  // The repository the helper should see; when it is empty, detection fails.
  std::optional<detect::CurrentRepository> workingCopy;
  int repoLookups = 0;
};

const char* kTwoUsers =
    "hosts:\n"
    "  github.com: {token: ghp_alice_token, user: alice, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n";

// Several named accounts and a first entry that names none: no account is
// the host's active one.
const char* kUnnamedFirst =
    "hosts:\n"
    "  github.com: {token: ghp_unnamed_token, platform: github}\n"
    "  bob@github.com: {token: ghp_bob_token, user: bob, platform: github}\n"
    "  carol@github.com: {token: ghp_carol_token, user: carol, platform: github}\n";

// For each case the account file is rewritten, the working copy reset and get run. The order shown
// is the request's username, then a pin for the working copy's repository, then the host's active
// account, then the first account. A username the store lacks gets nothing, even when another
// account could answer.
TEST_F(GitCredentialHelper, LookupOrder) {
  struct Case {
    std::string name, file, request, out;
    std::optional<detect::CurrentRepository> workingCopy;
    std::string error;  // a returned error (nothing written)
  };
  // The pin ties acme/tool on github.com to bob. It applies only when the detected working copy is
  // that repository, as the row for another repository shows.
  const std::string pinToBob = "repoToAuth:\n  acme/tool: {host: github.com, user: bob, authType: kov-file}\n";
  const std::vector<Case> cases = {
      {"request's user", kTwoUsers, getRequest("github.com", "username=bob\n"), "username=bob\npassword=ghp_bob_token\n"},
      {"a user the store does not hold, though another is active",
       std::string(kTwoUsers) + "activeAccounts:\n  github.com: alice\n", getRequest("github.com", "username=mallory\n"),
       ""},
      {"a user the store does not hold, one account", "hosts:\n  gitlab.com: {token: glpat-carol-token, user: carol}\n",
       getRequest("gitlab.com", "username=mallory\n"), ""},
      {"a user the store does not hold, default entry", "hosts:\n  git.example.com: {token: default-token}\n",
       getRequest("git.example.com", "username=mallory\n"), ""},
      {"pin of the working copy", std::string(kTwoUsers) + pinToBob, getRequest("github.com"),
       "username=bob\npassword=ghp_bob_token\n", detect::CurrentRepository{"acme", "tool", "unknown", "github.com"}},
      {"pin of another repository", std::string(kTwoUsers) + pinToBob, getRequest("github.com"),
       "username=alice\npassword=ghp_alice_token\n", detect::CurrentRepository{"acme", "other", "unknown", "github.com"}},
      {"pin beats the active account",
       std::string(kTwoUsers) + pinToBob + "activeAccounts:\n  github.com: alice\n", getRequest("github.com"),
       "username=bob\npassword=ghp_bob_token\n", detect::CurrentRepository{"acme", "tool", "unknown", "github.com"}},
      {"active account", std::string(kTwoUsers) + "activeAccounts:\n  github.com: bob\n", getRequest("github.com"),
       "username=bob\npassword=ghp_bob_token\n"},
      // The first account, as the commands take it: the bare host's entry,
      // else the further accounts by key.
      {"several accounts, none active", kTwoUsers, getRequest("github.com"),
       "username=alice\npassword=ghp_alice_token\n"},
      {"several further accounts, none active",
       "hosts:\n  carol@github.com: {token: ghp_carol_token, user: carol}\n"
       "  bob@github.com: {token: ghp_bob_token, user: bob}\n",
       getRequest("github.com"), "username=bob\npassword=ghp_bob_token\n"},
      {"several accounts, the first without a user", kUnnamedFirst, getRequest("github.com"), "", std::nullopt,
       "multiple accounts configured for github.com"},
      {"only account", "hosts:\n  gitlab.com: {token: glpat-carol-token, user: carol}\n", getRequest("gitlab.com"),
       "username=carol\npassword=glpat-carol-token\n"},
      {"default entry without user", "hosts:\n  git.example.com: {token: default-token}\n",
       getRequest("git.example.com"), "username=\npassword=default-token\n"},
      {"unknown host", kTwoUsers, getRequest("git.example.com"), ""},
      {"nothing stored", "", getRequest("github.com"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(c.file);
    workingCopy = c.workingCopy;
    auto r = runHelper("get", c.request);
    EXPECT_EQ(r.out, c.out);
    // Every case checks the error as well. The error is empty except for the unnamed-first file,
    // where several accounts and no usable first one make get fail rather than pick an account.
    EXPECT_EQ(messageOf(r.err), c.error);
  }
}

// The several-accounts failure is an auth-type structured error, and its suggestion tells the user
// how to switch accounts or pin one.
TEST_F(GitCredentialHelper, MultipleAccountsIsTheStructuredError) {
  writeAuth(kUnnamedFirst);
  auto r = runHelper("get", getRequest("github.com"));
  auto k = core::As<errors::KOVError>(r.err);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Type, errors::ErrorTypeAuth);
  EXPECT_EQ(k->Suggestion, "Use 'kov auth switch --host github.com --account <user>' or set a repo pin");
}

TEST_F(GitCredentialHelper, AsksForTheWorkingCopyOnlyWhenAPinCanDecide) {
  // One account: the pin cannot choose another, so git is not asked.
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n"
            "repoToAuth:\n  acme/tool: {host: github.com, user: alice, authType: kov-file}\n");
  EXPECT_EQ(runHelper("get", getRequest("github.com")).out, "username=alice\npassword=ghp_alice_token\n");
  // Several accounts but no pin for this host.
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: bob\n"
                                     "repoToAuth:\n  acme/tool: {host: gitlab.com, user: bob, authType: kov-file}\n");
  EXPECT_EQ(runHelper("get", getRequest("github.com")).out, "username=bob\npassword=ghp_bob_token\n");
  // The counter covers both calls above: in neither did the helper detect the repository.
  EXPECT_EQ(repoLookups, 0);
}

// Tokens sit in the store and in three environment variables, yet every request here must get
// empty output. The host must equal a stored or served host exactly, with no port, longer name,
// user part, path or scheme. Only https is accepted, or plain http for an account stored with
// protocol http.
TEST_F(GitCredentialHelper, HostileRequestsGetNothing) {
  writeAuth(std::string(kTwoUsers) + "  plain.example.com: {token: http-only-token, user: dave, protocol: http}\n" +
            "activeAccounts:\n  github.com: alice\n");
  env.set("GH_TOKEN", "gh-env-token");
  env.set("GITHUB_TOKEN", "github-env-token");
  env.set("GITLAB_TOKEN", "gitlab-env-token");
  struct Case {
    std::string name, request;
  };
  const std::vector<Case> cases = {
      {"another port", getRequest("github.com:8443")},
      {"a longer name", getRequest("github.com.evil.example")},
      {"a user part", getRequest("alice@github.com")},
      {"a path", getRequest("evil.example/github.com")},
      {"a scheme", getRequest("https://github.com")},
      {"a name holding github", getRequest("github.evil.example")},
      {"a name holding gitlab", getRequest("gitlab-mirror.example")},
      {"a token variable as user, elsewhere", getRequest("evil.example", "username=GH_TOKEN\n")},
      {"a token variable as user, on a GitLab-like name", getRequest("gitlab.evil.example", "username=GITLAB_TOKEN\n")},
      {"plain http for an https account", "protocol=http\nhost=github.com\n"},
      {"another protocol", "protocol=smtp\nhost=github.com\n"},
      {"a line break in the host", "protocol=https\nhost=github.com\rusername=x\n"},
      {"a NUL in the user", "protocol=https\nhost=github.com\nusername=" + std::string("alice\0x", 7) + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the output is checked here; whether an error is also returned is not asserted.
    EXPECT_EQ(runHelper("get", c.request).out, "");
  }
  // An account stored for plain http is answered over http (and https).
  EXPECT_EQ(runHelper("get", "protocol=http\nhost=plain.example.com\n").out,
            "username=dave\npassword=http-only-token\n");
}

// A stored token or user holding a newline or carriage return is withheld entirely, so a value
// cannot add a further key line to git's input.
TEST_F(GitCredentialHelper, NeverWritesAValueWithALineBreak) {
  writeAuth("hosts:\n  git.example.com: {token: \"tok\\nusername=mallory\", user: alice}\n"
            "  git2.example.com: {token: token-two, user: \"al\\rice\"}\n");
  EXPECT_EQ(runHelper("get", getRequest("git.example.com")).out, "");
  EXPECT_EQ(runHelper("get", getRequest("git2.example.com")).out, "");
}

// Tools and variables answer only for hosts that a tool, a variable or the configuration serves,
// and only for the user the tool reports. A configured host that nothing serves, or a name that
// only looks like a platform's, gets nothing.
TEST_F(GitCredentialHelper, ToolsAndEnvironmentOnlyForHostsTheUserNamed) {
  deps.lookups.ghCurrentUser = [](const std::string& host) -> core::Result<std::string> {
    if (host == "github.com") return std::string("octocat");
    return core::NewError("not logged in");
  };
  deps.lookups.glabHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{"gl.corp.example"}); };
  deps.lookups.glabCurrentUser = [](const std::string& host) -> core::Result<std::string> {
    if (host == "gl.corp.example") return std::string("gluser");
    return core::NewError("not logged in");
  };
  deps.lookups.glabAuthToken = [](const std::string& host) -> core::Result<std::string> {
    if (host == "gl.corp.example") return std::string("glab-token");
    return core::NewError("not logged in");
  };
  env.set("GH_TOKEN", "gh-env-token");
  env.writeFile(env.configDir() + "/config.yaml",
                "platforms:\n  - host: ghe.corp.example\n    type: github\n  - host: tea.corp.example\n    type: gitea\n");
  struct Case {
    std::string name, request, out;
  };
  // On github.com the password comes from GH_TOKEN and the username from gh's current user. Naming
  // a different user gets nothing.
  const std::vector<Case> cases = {
      {"public GitHub with GH_TOKEN, gh's user", getRequest("github.com"), "username=octocat\npassword=gh-env-token\n"},
      {"public GitHub, gh's user named", getRequest("github.com", "username=octocat\n"),
       "username=octocat\npassword=gh-env-token\n"},
      {"public GitHub, another user named", getRequest("github.com", "username=mallory\n"), ""},
      // GH_TOKEN serves github.com unless GH_HOST names another host (below).
      {"configured GitHub host", getRequest("ghe.corp.example"), ""},
      {"configured GitHub host, a user nobody knows", getRequest("ghe.corp.example", "username=me\n"), ""},
      {"glab's host, glab's user", getRequest("gl.corp.example"), "username=gluser\npassword=glab-token\n"},
      {"glab's host, another user", getRequest("gl.corp.example", "username=other\n"), ""},
      {"a configured Gitea host tea knows nothing of", getRequest("tea.corp.example"), ""},
      {"GitHub-looking name", getRequest("github.corp.example"), ""},
      {"GH_TOKEN as user on GitLab", getRequest("gitlab.com", "username=GH_TOKEN\n"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = runHelper("get", c.request);
    EXPECT_EQ(r.out, c.out);
    // None of these cases is an error: a host nothing serves simply gets empty output.
    EXPECT_FALSE(r.err) << r.err.what();
  }
  // With GH_HOST naming the configured host, the variable serves that host
  // and no longer github.com.
  env.set("GH_HOST", "ghe.corp.example");
  // gh reports no user for this host, so the username line is empty.
  EXPECT_EQ(runHelper("get", getRequest("ghe.corp.example")).out, "username=\npassword=gh-env-token\n");
  EXPECT_EQ(runHelper("get", getRequest("github.com")).out, "");
}

// A stored account answers before any tool is consulted; the gh replacement fails the test if it
// is ever called.
TEST_F(GitCredentialHelper, StoredAnswerNeverAsksTheTools) {
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  deps.lookups.ghCurrentUser = [](const std::string&) -> core::Result<std::string> {
    ADD_FAILURE() << "gh asked";
    return core::NewError("no");
  };
  env.set("GH_TOKEN", "gh-env-token");
  EXPECT_EQ(runHelper("get", getRequest("github.com")).out, "username=alice\npassword=ghp_alice_token\n");
}

// Opening the keychain is a round trip to the session bus: `get` opens it
// only when no plaintext account file holds the accounts, and answers as a
// load that always opens it would (a plaintext file is read first).
TEST_F(GitCredentialHelper, OpensTheKeychainOnlyWithoutAPlaintextFile) {
  // The keychain holds carol, while the file holds alice, so the output shows which source
  // answered.
  secureauth::KeyringData inKeychain;
  inKeychain.Hosts["github.com"] = {"ghp_keychain_token", "carol", "", "", "github"};
  struct Case {
    std::string name;
    std::optional<std::string> file;  // the plaintext file, when there is one
    bool keychainItem;
    std::string out;
    int opens;
  };
  // A plaintext file that holds accounts is used alone, even when it lacks the host. An empty file
  // counts as no file, so the keychain is opened once. When nothing exists anywhere, the keychain
  // is still opened once to find it empty.
  const std::vector<Case> cases = {
      {"plaintext file answers", "hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n", false,
       "username=alice\npassword=ghp_alice_token\n", 0},
      {"plaintext file beside a keychain item", "hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n", true,
       "username=alice\npassword=ghp_alice_token\n", 0},
      {"plaintext file without the host", "hosts:\n  gitlab.com: {token: glpat-x, user: dave}\n", true, "", 0},
      {"keychain only", std::nullopt, true, "username=carol\npassword=ghp_keychain_token\n", 1},
      {"empty plaintext file, keychain item", "", true, "username=carol\npassword=ghp_keychain_token\n", 1},
      {"nothing anywhere", std::nullopt, false, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes a case with no file really have none; the result of
    // std::remove is ignored when the file is already absent.
    std::remove(authFile().c_str());
    if (c.file) writeAuth(*c.file);
    auto keychain = std::make_shared<testing::FakeKeyring>();
    if (c.keychainItem) {
      keychain->items[secureauth::kKeyringItemKey] = {secureauth::kKeyringItemKey,
                                                      secureauth::marshalKeyringData(inKeychain)};
    }
    // The fake is installed for this iteration's scope, so opens counts only this case's get.
    testing::ScopedKeyring scoped(keychain);
    auto r = runHelper("get", getRequest("github.com"));
    EXPECT_FALSE(r.err) << r.err.what();
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(keychain->opens, c.opens);
  }
}

TEST_F(GitCredentialHelper, Operations) {
  writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  const std::string before = readAuth();

  // Operations are compared exactly.
  auto upper = runHelper("GET", getRequest("github.com"));
  auto k = core::As<errors::KOVError>(upper.err);
  ASSERT_TRUE(k);
  EXPECT_EQ(k->Type, errors::ErrorTypeGeneral);
  EXPECT_EQ(k->Message, "git credential operation GET is not supported");
  EXPECT_EQ(upper.out, "");

  // erase reads nothing and changes nothing.
  std::istringstream in(getRequest("github.com", "username=alice\npassword=ghp_alice_token\n"));
  core::StringWriter out;
  EXPECT_FALSE(ExecuteGitCredentialHelper("erase", in, out, deps));
  // A read position of 0 shows that erase consumed none of the request.
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_EQ(readAuth(), before);

  // Without an operation: no password means get, a password means store.
  EXPECT_EQ(runHelper("", getRequest("github.com")).out, "username=alice\npassword=ghp_alice_token\n");
  // The store path writes no output and records bob both as a further account and as the host's
  // active account.
  EXPECT_EQ(runHelper("", getRequest("github.com", "username=bob\npassword=ghp_bob_token\n")).out, "");
  auto store = authstore::LoadAuth();
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->GetTokenForUser("github.com", "bob").value, "ghp_bob_token");
  EXPECT_EQ((*store)->GetActiveAccount("github.com").value, "bob");

  // A request without host is an error for every operation that reads it.
  EXPECT_EQ(messageOf(runHelper("get", "protocol=https\n").err), "host is required");
  EXPECT_EQ(messageOf(runHelper("store", "protocol=https\nusername=a\npassword=b\n").err), "host is required");
}

TEST_F(GitCredentialHelper, StoreRecordsTokenPinAndActiveAccount) {
  writeAuth(kTwoUsers);
  workingCopy = detect::CurrentRepository{"acme", "tool", "unknown", "github.com"};
  ASSERT_FALSE(runHelper("store", getRequest("github.com", "username=carol\npassword=ghp_carol_token\n")).err);
  auto store = *authstore::LoadAuth();
  EXPECT_EQ(store->GetTokenForUser("github.com", "carol").value, "ghp_carol_token");
  EXPECT_EQ(store->GetActiveAccount("github.com").value, "carol");
  ASSERT_TRUE(store->GetRepoAuth("acme/tool"));
  EXPECT_EQ(*store->GetRepoAuth("acme/tool"), (authstore::RepoAuth{"github.com", "carol", "kov-file"}));
  // The new account takes the host's platform.
  EXPECT_EQ(store->ListHosts().at("carol@github.com").Platform, "github");

  // A credential for another host than the working copy's pins nothing.
  ASSERT_FALSE(runHelper("store", getRequest("gitlab.com", "username=dave\npassword=glpat-dave-token\n")).err);
  store = *authstore::LoadAuth();
  // The gitlab.com credential still becomes that host's active account, while the acme/tool pin
  // stays with carol.
  EXPECT_EQ(store->GetRepoAuth("acme/tool")->User, "carol");
  EXPECT_EQ(store->GetActiveAccount("gitlab.com").value, "dave");
}

// Refreshing an existing account replaces only its token; the platform, source and protocol
// recorded earlier stay. An https request leaves bob's empty protocol empty, and alice keeps http.
TEST_F(GitCredentialHelper, StoreRefreshKeepsPlatformSourceAndProtocol) {
  writeAuth("hosts:\n"
            "  git.example.com: {token: old-token-1, user: alice, platform: gitea, source: tea, protocol: http}\n"
            "  bob@git.example.com: {token: old-token-2, user: bob, platform: gitea, source: kov-file}\n");
  ASSERT_FALSE(runHelper("store", getRequest("git.example.com", "username=bob\npassword=new-token-2\n")).err);
  ASSERT_FALSE(runHelper("store", "protocol=http\nhost=git.example.com\nusername=alice\npassword=new-token-1\n").err);
  auto hosts = (*authstore::LoadAuth())->ListHosts();
  // The HostAuth fields compared here follow the file's order: token, user, protocol, source,
  // platform.
  EXPECT_EQ(hosts.at("git.example.com"),
            (authstore::HostAuth{"new-token-1", "alice", "http", "tea", "gitea"}));
  EXPECT_EQ(hosts.at("bob@git.example.com"), (authstore::HostAuth{"new-token-2", "bob", "", "kov-file", "gitea"}));

  // A new account from a plain-http request is marked for http.
  ASSERT_FALSE(runHelper("store", "protocol=http\nhost=plain.example.com\nusername=eve\npassword=eve-token\n").err);
  EXPECT_EQ((*authstore::LoadAuth())->ListHosts().at("plain.example.com").Protocol, "http");
}

// A "user:password" token reaches git as the user and the password; git
// hands the password part back to store. The stored token stays whole.
TEST_F(GitCredentialHelper, StoreKeepsAUserPasswordTokenWhole) {
  // When git hands back, for the same user, either the part after the colon or the whole token,
  // the stored token is kept. A different password replaces it and is stored alone, without the
  // user prefix.
  struct Case {
    std::string name, file, request, wantToken;
  };
  const std::string bitbucket =
      "activeAccounts:\n  bitbucket.org: bob\n"
      "hosts:\n  bitbucket.org: {token: \"bob:app-password-1\", user: bob, platform: bitbucket}\n";
  const std::vector<Case> cases = {
      {"the password part handed back", bitbucket, "username=bob\npassword=app-password-1\n", "bob:app-password-1"},
      {"a new password", bitbucket, "username=bob\npassword=app-password-2\n", "app-password-2"},
      {"the whole token handed back", bitbucket, "username=bob\npassword=bob:app-password-1\n", "bob:app-password-1"},
      {"an entry without a user whose token names it",
       "hosts:\n  bitbucket.org: {token: \"bob:app-password-1\", platform: bitbucket}\n",
       "username=bob\npassword=app-password-1\n", "bob:app-password-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeAuth(c.file);
    auto err = runHelper("store", getRequest("bitbucket.org", c.request)).err;
    ASSERT_FALSE(err) << err.what();
    auto store = *authstore::LoadAuth();
    EXPECT_EQ(store->ListHosts().at("bitbucket.org").Token, c.wantToken);
  }
}

// Each request either repeats what is stored or cannot be served, so store must leave the file
// untouched. The unchanged inode shows the file was not even replaced by a rewrite.
TEST_F(GitCredentialHelper, StoreThatChangesNothingDoesNotWrite) {
  writeAuth("activeAccounts:\n  github.com: alice\nhosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  struct stat before {};
  ASSERT_EQ(::stat(authFile().c_str(), &before), 0);
  const std::string content = readAuth();
  const std::vector<std::string> requests = {
      // What git hands back after using the stored credential.
      getRequest("github.com", "username=alice\npassword=ghp_alice_token\n"),
      // Incomplete or unservable requests.
      getRequest("github.com", "username=alice\n"),
      getRequest("github.com", "password=ghp_other_token\n"),
      getRequest("evil.example/x", "username=alice\npassword=ghp_other_token\n"),
      "protocol=smtp\nhost=github.com\nusername=alice\npassword=ghp_other_token\n",
  };
  for (const auto& r : requests) EXPECT_FALSE(runHelper("store", r).err) << r;
  struct stat after {};
  ASSERT_EQ(::stat(authFile().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(readAuth(), content);
  // A null request is refused with its own message.
  EXPECT_EQ(messageOf(storeGitCredential(nullptr)), "credential request is required");
}

}  // namespace
}  // namespace kov::credhelper

namespace kov::credhelper {
namespace {

// When the program itself started git's exchange (its sync of a pinned or
// chosen account, its own fill), `store` changes nothing: the account
// store already holds what the program chose, and a pin or a sync never
// makes its account the host's active one. `get` still answers.
TEST_F(GitCredentialHelper, AnExchangeTheProgramStartedStoresNothing) {
  // alice starts as active, so a normal store for bob would make bob active, as the end of the
  // test shows once the marker is off.
  writeAuth(std::string(kTwoUsers) + "activeAccounts:\n  github.com: alice\n");
  workingCopy = detect::CurrentRepository{"acme", "tool", "unknown", "github.com"};
  const std::string content = readAuth();
  // With the marker variable at 1, StartedForKOV is true, and store returns without writing the
  // file or detecting the repository.
  env.set(gitcred::FromKOVVariable, "1");
  ASSERT_TRUE(gitcred::StartedForKOV());
  for (const char* extra : {"username=bob\npassword=ghp_bob_token\n", "username=carol\npassword=ghp_carol\n"}) {
    auto r = runHelper("store", getRequest("github.com", extra));
    EXPECT_FALSE(r.err) << r.err.what();
  }
  EXPECT_EQ(readAuth(), content);
  EXPECT_EQ(repoLookups, 0);
  // get still answers from the store while the marker is set.
  EXPECT_EQ(runHelper("get", getRequest("github.com", "username=bob\n")).out,
            "username=bob\npassword=ghp_bob_token\n");

  // Only "1" marks it.
  env.set(gitcred::FromKOVVariable, "0");
  EXPECT_FALSE(gitcred::StartedForKOV());
  ASSERT_FALSE(runHelper("store", getRequest("github.com", "username=bob\npassword=ghp_bob_token\n")).err);
  // With the marker at 0, store acts normally and bob becomes the active account.
  EXPECT_EQ((*authstore::LoadAuth())->GetActiveAccount("github.com").value, "bob");
}

}  // namespace
}  // namespace kov::credhelper
