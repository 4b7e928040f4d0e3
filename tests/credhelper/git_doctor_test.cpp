// The diagnosis of git's credential set-up.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "credhelper/git_auth_fixture.hpp"
#include "credhelper/git_doctor.hpp"
#include "credhelper/git_setup.hpp"

namespace kov::credhelper {
namespace {

class GitDoctor : public GitAuthTest {
 protected:
  GitDoctor() {
    deps.executablePath = [this] { return core::Result<std::string>(programPath); };
    deps.isOnSearchPath = [this](const std::string& name) { return gcmInstalled && name == "git-credential-manager"; };
    deps.gitCredentialFill = [this](const std::string& host, const std::string& user) {
      filled.push_back(host + " " + user);
      if (gitHasIt) return core::Result<gitcred::Credential>(gitcred::Credential{answerAs.empty() ? user : answerAs, "secret"});
      return core::Result<gitcred::Credential>(core::NewError("no password/token found in git credentials"));
    };
    programPath = env.writeFile("installed/it's here/kov", "#!/bin/sh\n", 0755);
    writeAuth("hosts:\n  github.com: {token: ghp_alice_token, user: alice}\n");
  }

  void addHelper(const std::string& value) { git({"config", "--global", "--add", "credential.helper", value}); }

  std::string programPath;
  bool gcmInstalled = false;
  bool gitHasIt = false;
  std::string answerAs;  // the user git's answer names, when not the one asked for
  std::vector<std::string> filled;
};

TEST_F(GitDoctor, CurrentHelperHasNoIssues) {
  addHelper("store");
  addHelper(kovCredentialHelperValue(programPath));
  git({"config", "--global", "credential.credentialStore", "  cache  "});
  gcmInstalled = true;
  gitHasIt = true;
  auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->Helper, "store\n" + kovCredentialHelperValue(programPath));
  EXPECT_EQ(r->CredentialStore, "cache");
  EXPECT_TRUE(r->GCMInstalled);
  EXPECT_EQ(r->SelectedHost, "github.com");
  EXPECT_EQ(r->SelectedUser, "alice");
  EXPECT_TRUE(r->GitCredentialPresent);
  EXPECT_EQ(r->KOVHelperIssues, std::vector<std::string>{});
  EXPECT_EQ(filled, std::vector<std::string>{"github.com alice"});

  // git answering with another account's credential is no credential of
  // this one.
  answerAs = "bob";
  r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->GitCredentialPresent);
}

// When no helper answers, the program's own answer counts where git asks
// the program for the host: its helper that the diagnosis started does not
// ask for an SSH key's passphrase again, so it may have stayed silent.
TEST_F(GitDoctor, TheProgramsOwnAnswerCountsWhereGitAsksIt) {
  struct Case {
    std::string name;
    std::function<void()> configure;
    bool present;
  };
  const std::vector<Case> cases = {
      {"no helper of the program", [] {}, false},
      {"the program as global helper", [this] { addHelper(kovCredentialHelperValue(programPath)); }, true},
      {"the program as the host's helper",
       [this] {
         git({"config", "--global", "credential.https://github.com.helper", kovCredentialHelperValue(programPath)});
       },
       true},
      {"a stale helper of the program", [this] { addHelper(kovCredentialHelperValue("/gone/kov")); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    git({"config", "--global", "--unset-all", "credential.helper"});
    git({"config", "--global", "--unset-all", "credential.https://github.com.helper"});
    c.configure();
    auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
    ASSERT_TRUE(r) << r.err().what();
    EXPECT_EQ(r->GitCredentialPresent, c.present);
  }
}

TEST_F(GitDoctor, StaleAndMissingHelpers) {
  const std::string gone = env.root() + "/gone/kov";
  const std::string movedAway = kovCredentialHelperValue(gone);
  // An older install that is still there: stale, but its path exists.
  const std::string older = env.writeFile("older/kov", "#!/bin/sh\n", 0755);
  addHelper("osxkeychain");
  addHelper(movedAway);
  addHelper(kovCredentialHelperValue(older));
  addHelper("cache --timeout=600");
  auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "alice", "", deps);
  ASSERT_TRUE(r) << r.err().what();
  EXPECT_EQ(r->KOVHelperIssues,
            (std::vector<std::string>{
                "credential helper \"osxkeychain\" is only valid on macOS; run `kov auth setup-git` to remove it",
                "stale kov credential helper: " + movedAway,
                "kov credential helper path does not exist: " + gone,
                "stale kov credential helper: " + kovCredentialHelperValue(older),
            }));
  EXPECT_FALSE(r->GitCredentialPresent);
  EXPECT_FALSE(r->GCMInstalled);
  EXPECT_EQ(r->CredentialStore, "");
}

TEST_F(GitDoctor, HelperWhoseProgramWasRemoved) {
  addHelper(kovCredentialHelperValue(programPath));
  std::filesystem::remove(programPath);
  auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->KOVHelperIssues, std::vector<std::string>{"kov credential helper path does not exist: " + programPath});
}

TEST_F(GitDoctor, WithoutExpectedValueOnlyPathsAreChecked) {
  programPath = "/build/tests/test_executor";  // no helper value can be built
  addHelper(kovCredentialHelperValue("/anything/kov"));
  auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->KOVHelperIssues, std::vector<std::string>{"kov credential helper path does not exist: /anything/kov"});
}

TEST_F(GitDoctor, NoHelpersAndNoTarget) {
  auto r = ExecuteGitAuthDoctorWithoutKeyring("github.com", "", "", deps);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Helper, "");
  EXPECT_TRUE(r->KOVHelperIssues.empty());
  auto none = ExecuteGitAuthDoctorWithoutKeyring("", "", "", deps);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.err().what(), "host is required. Use --host or --repo");
}

}  // namespace
}  // namespace kov::credhelper
