#include "credhelper/git_doctor.hpp"

#include <sys/stat.h>

#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "credhelper/git_setup.hpp"
#include "hostname/hostname.hpp"

namespace kov::credhelper {

namespace {

bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

core::Result<GitAuthDoctorResult> ExecuteGitAuthDoctorWithoutKeyring(const std::string& host,
                                                                     const std::string& account,
                                                                     const std::string& repo) {
  return executeGitAuthDoctor(host, account, repo, true);
}

core::Result<GitAuthDoctorResult> executeGitAuthDoctor(const std::string& rawHost, const std::string& account,
                                                       const std::string& repo, bool skipKeyring) {
  std::string host = hostname::NormalizeHost(rawHost);
  auto store = authstore::loadAuth(skipKeyring);
  if (!store) return core::Errorf("failed to load auth config: %w", store.err());
  auto target = resolveGitSyncTarget(**store, host, account, repo);
  if (!target) return target.err();

  auto helpers = globalCredentialHelpers();
  std::vector<std::string> values = helpers ? *helpers : std::vector<std::string>{};
  auto credentialStore = runGitCredentialCommand("git", {"config", "--global", "--get", "credential.credentialStore"});

  GitAuthDoctorResult result;
  result.Helper = core::Join(values, "\n");
  result.CredentialStore = credentialStore.ok() ? std::string(core::TrimSpace(credentialStore.Stdout)) : "";
  result.GCMInstalled = isOnSearchPath("git-credential-manager");
  result.SelectedHost = target->Host;
  result.SelectedUser = target->User;

  auto expected = configuredKOVCredentialHelper();
  for (const auto& value : values) {
    if (isPlatformIncompatibleCredentialHelper(value)) {
      result.KOVHelperIssues.push_back(core::Sprintf(
          "credential helper %q is only valid on macOS; run `kov auth setup-git` to remove it", oneLine(value)));
      continue;
    }
    if (!isKOVCredentialHelperValue(value)) continue;
    if (expected && value != *expected) result.KOVHelperIssues.push_back("stale kov credential helper: " + oneLine(value));
    if (std::string path = extractKOVHelperPath(value); !path.empty() && !pathExists(path)) {
      result.KOVHelperIssues.push_back("kov credential helper path does not exist: " + path);
    }
  }
  result.GitCredentialPresent = static_cast<bool>(gitCredentialForUser(target->Host, target->User));
  return result;
}

}  // namespace kov::credhelper
