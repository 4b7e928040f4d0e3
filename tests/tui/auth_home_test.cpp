/*
 * Checks the auth summary text that CommandExecutor renders for the "auth_home" action, and how
 * the default dependencies find git's credential helper. The fixture swaps the three Deps
 * callbacks for lambdas that read its own fields. Each table case changes those fields in its
 * setup function, then runs the executor under the dashboard and auth states and compares the
 * whole text. The second test writes real global git configuration in a temporary environment and
 * asks a default-constructed Deps which helper it sees.
 */
#include <gtest/gtest.h>

#include "credhelper/git_setup.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"
#include "tui/actions.hpp"
#include "tui/auth_home.hpp"
#include "tui_support.hpp"

namespace kov::tui {
namespace {

// Builds one account row for the faked status. The third case relies on probeUnavailable: an
// account that is not authorized but whose probe was unavailable adds no warning line to the
// expected text.
executor::AuthStatusEntry entry(const std::string& host, const std::string& user, bool active, bool authorized,
                                bool probeUnavailable = false) {
  executor::AuthStatusEntry e;
  e.Host = host;
  e.Auth.User = user;
  e.IsActive = active;
  e.Authorized = authorized;
  e.AuthProbeUnavailable = probeUnavailable;
  return e;
}

// The helper type is always "kov"; only the name and token support vary between cases, which is
// what the Git HTTPS line depends on.
nativeauth::CredentialHelperInfo helper(const std::string& name, bool tokens) {
  nativeauth::CredentialHelperInfo h;
  h.Type = nativeauth::CredentialHelperType("kov");
  h.Name = name;
  h.SupportsTokens = tokens;
  return h;
}

// Each fake returns its error field when that is set, otherwise its value field. The lambdas
// capture this, so changes a case makes after SetUp still reach the executor.
class AuthHome : public ::testing::Test {
 protected:
  void SetUp() override {
    deps.authStatus = [this]() -> core::Result<executor::AuthStatusResult> {
      // An empty core::Error tests false, so the value is returned unless a case has set an error.
      if (statusError) return statusError;
      return status;
    };
    deps.detectActiveStorageType = [this]() -> core::Result<authstore::StorageType> {
      if (storageError) return storageError;
      return storage;
    };
    deps.detectCredentialHelper = [this] { return gitHelper; };
  }

 public:
  // The accounts, the storage and git's helper, faked.
  Deps deps;
  executor::AuthStatusResult status;
  core::Error statusError, storageError;
  // These defaults are the baseline of the "all good" case: keychain storage and a token-capable
  // helper named "kov".
  authstore::StorageType storage = authstore::StorageTypeKeyring;
  std::optional<nativeauth::CredentialHelperInfo> gitHelper = helper("kov", true);
};

TEST_F(AuthHome, SummaryAndRecommendation) {
  struct Case {
    const char* name;
    std::function<void(AuthHome&)> setup;
    std::string want;
  };
  // The expected texts pin the rules. Plaintext storage or unreadable storage leads to the Change
  // Storage advice even when the helper is missing. With two accounts and neither active, the
  // active line and host suffix go away, and the "credential-helper" entry is not counted. A lone
  // account is shown as active even when it is not flagged active. An empty user leaves only the
  // host. A status failure replaces the whole summary.
  const Case cases[] = {
      {"no accounts",
       [](AuthHome& t) { t.gitHelper.reset(); },
       "Auth:\n\n  Storage: system keychain\n  Accounts: none found\n  Git HTTPS: not configured for kov\n"
       "\nRecommended next action: Run Setup Auth."},
      {"plaintext wins over a missing helper",
       [](AuthHome& t) {
         t.storage = authstore::StorageTypePlaintext;
         t.gitHelper.reset();
         t.status.Entries = {entry("github.com", "ann", true, true)};
       },
       "Auth:\n\n  Storage: plaintext storage\n  Accounts: 1 configured (ann on github.com)\n"
       "  Active account: ann on github.com\n  Git HTTPS: not configured for kov\n"
       "\nRecommended next action: Run Setup Auth or Advanced Auth > Change Storage."},
      {"two on one host, none active, the helper's own line left out",
       [](AuthHome& t) {
         t.status.Entries = {entry("h", "ann", false, true), entry("h", "bob", false, false, true),
                             entry("credential-helper", "", false, false)};
       },
       "Auth:\n\n  Storage: system keychain\n  Accounts: 2 configured\n  Git HTTPS: kov configured\n"
       "\nRecommended next action: Use Switch Account when Git uses the wrong account."},
      {"a failing account, a repository, a helper without tokens",
       [](AuthHome& t) {
         t.storage = authstore::StorageTypeSSHKey;
         t.gitHelper = helper("", false);
         t.status.Entries = {entry("h", "", false, false)};
         t.status.DetectedRepo = executor::DetectedRepoInfo{"o", "r", "kov-file"};
       },
       "Auth:\n\n  Storage: SSH-encrypted storage\n  Accounts: 1 configured on h\n  Active account: h\n"
       "  Repository: o/r (kov-file)\n  Git HTTPS: kov configured but not usable for tokens\n"
       "  Warnings: 1 account(s) failed authorization checks\n"
       "\nRecommended next action: Run Fix Auth or Advanced Auth > Set Up Git HTTPS."},
      {"storage unreadable",
       [](AuthHome& t) {
         t.storageError = core::NewError("locked");
         t.status.Entries = {entry("h", "ann", true, false)};
       },
       "Auth:\n\n  Storage: unavailable (locked)\n  Accounts: 1 configured (ann on h)\n  Active account: ann on h\n"
       "  Git HTTPS: kov configured\n  Warnings: 1 account(s) failed authorization checks\n"
       "\nRecommended next action: Run Setup Auth or Advanced Auth > Change Storage."},
      {"all good", [](AuthHome& t) { t.status.Entries = {entry("h", "ann", true, true)}; },
       "Auth:\n\n  Storage: system keychain\n  Accounts: 1 configured (ann on h)\n  Active account: ann on h\n"
       "  Git HTTPS: kov configured\n\nRecommended next action: Authentication looks configured."},
      {"status fails", [](AuthHome& t) { t.statusError = core::NewError("cannot read accounts"); },
       "error: cannot read accounts"},
  };
  for (const auto& c : cases) {
    // Everything is reset before each case because a setup only sets what it changes; otherwise an
    // earlier case's storage, error or accounts would carry into the next.
    status = {};
    statusError = storageError = {};
    storage = authstore::StorageTypeKeyring;
    gitHelper = helper("kov", true);
    c.setup(*this);
    // The dashboard's Auth Summary and the auth menu's Auth Health are the
    // same screen, and neither connects (the executor has no App here).
    for (const char* state : {"dashboard", "auth"}) {
      CommandExecutor exec(nullptr, core::Context::Background(), deps);
      Outcome o = exec.Execute("auth_home", state);
      // A failure becomes "error: " plus its message so both outcomes compare against one expected
      // string; a success carries its text as a std::string in a std::any, and any_cast throws if
      // it holds another type.
      std::string got = o.Err ? "error: " + o.Err.what() : std::any_cast<std::string>(o.Value);
      EXPECT_EQ(got, c.want) << c.name << " (" << state << ")";
      // A recommendation points only at menu items that exist.
      EXPECT_EQ(testing::missingMenuPaths(got), std::vector<std::string>{}) << c.name;
    }
  }
}

// git's helper as the summary reads it from the global configuration: the
// program's own shell-function helper is recognised (usable only when the
// program it names can be run), ahead of any other helper.
TEST(AuthHomeHelper, TheProgramsOwnHelperIsRecognised) {
  ::kov::testing::TempEnv env;
  // The script exits 0 and its path is what the helper value names, which is what makes the helper
  // count as usable in the cases below.
  const std::string program = env.writeScript("kov", "exit 0\n");
  struct Case {
    const char* name;
    std::vector<std::string> helpers;  // global credential.helper values, in order
    std::optional<nativeauth::CredentialHelperInfo> want;
  };
  // Expected result when only git's store helper is configured: a git-type helper that is reported
  // as usable.
  const nativeauth::CredentialHelperInfo store{nativeauth::CredentialHelperGit, "store", "store", true};
  // A helper whose program path no longer exists is still recognised but marked unusable in its
  // last field, while an unrecognised script helper yields no helper at all.
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"the program's own", {credhelper::kovCredentialHelperValue(program)},
       nativeauth::CredentialHelperInfo{nativeauth::CredentialHelperGit, "kov", program, true}},
      {"the program's own, ahead of another", {"store", credhelper::kovCredentialHelperValue(program)},
       nativeauth::CredentialHelperInfo{nativeauth::CredentialHelperGit, "kov", program, true}},
      {"a program that is gone", {credhelper::kovCredentialHelperValue(env.root() + "/gone/kov")},
       nativeauth::CredentialHelperInfo{nativeauth::CredentialHelperGit, "kov", env.root() + "/gone/kov", false}},
      {"another helper only", {"store"}, store},
      {"an unknown script only", {"!my-script get"}, std::nullopt},
  };
  for (const auto& c : cases) {
    (void)::kov::testing::Run({"git", "config", "--global", "--unset-all", "credential.helper"});
    // --add appends, so the helpers reach git in the order listed in the case.
    for (const auto& h : c.helpers) (void)::kov::testing::Git({"config", "--global", "--add", "credential.helper", h});
    // The production dependencies read it this way.
    EXPECT_EQ(Deps{}.detectCredentialHelper(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kov::tui
