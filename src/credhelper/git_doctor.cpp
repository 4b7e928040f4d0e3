/*
 * Loads the account store, with or without the system keychain, chooses the sync target host and
 * user, and fills a GitAuthDoctorResult from git's global configuration. Each global helper value
 * is checked in turn: a value flagged as platform-incompatible gets only that issue, and a value
 * belonging to this program is compared with the currently configured helper and its program path.
 * Finally git is asked to fill a credential for the target. When git gives nothing, the store's
 * own token counts instead, but only if git routes the host to this program.
 */
#include "credhelper/git_doctor.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "credhelper/git_setup.hpp"
#include "hostname/hostname.hpp"

namespace kov::credhelper {

namespace {

// A path that stat cannot reach, for example through a denied directory, counts as missing.
bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Whether git asks this program for host: its current helper value is a
// global helper or the host's own helper entry.
bool programServesHost(const std::string& host, const std::vector<std::string>& globalValues,
                       const core::Result<std::string>& expected, const Deps& deps) {
  // Without the expected helper value nothing can match, so the host counts as not served.
  if (!expected) return false;
  if (std::find(globalValues.begin(), globalValues.end(), *expected) != globalValues.end()) return true;
  auto out = deps.runGitCredentialCommand("git", {"config", "--global", "--null", "--get-all",
                                                  "credential.https://" + host + ".helper"});
  // A failing git call, including an unset key, means no per-host entry.
  if (!out.ok()) return false;
  for (const auto& v : core::Split(out.Stdout, std::string_view("\0", 1))) {
    if (v == *expected) return true;
  }
  return false;
}

}  // namespace

core::Result<GitAuthDoctorResult> ExecuteGitAuthDoctorWithoutKeyring(const std::string& host,
                                                                     const std::string& account,
                                                                     const std::string& repo,
                                                                     const Deps& deps) {
  return executeGitAuthDoctor(host, account, repo, true, deps);
}

core::Result<GitAuthDoctorResult> executeGitAuthDoctor(const std::string& rawHost, const std::string& account,
                                                       const std::string& repo, bool skipKeyring,
                                                       const Deps& deps) {
  std::string host = hostname::NormalizeHost(rawHost);
  auto store = authstore::loadAuth(skipKeyring);
  if (!store) return core::Errorf("failed to load auth config: %w", store.err());
  auto target = resolveGitSyncTarget(**store, host, account, repo, deps);
  if (!target) return target.err();

  auto helpers = globalCredentialHelpers(deps);
  // A failed helper listing is reported as no helpers, leaving Helper empty, rather than failing
  // the diagnosis.
  std::vector<std::string> values = helpers ? *helpers : std::vector<std::string>{};
  auto credentialStore =
      deps.runGitCredentialCommand("git", {"config", "--global", "--get", "credential.credentialStore"});

  GitAuthDoctorResult result;
  result.Helper = core::Join(values, "\n");
  // An unset key or failed git call leaves the field empty.
  result.CredentialStore = credentialStore.ok() ? std::string(core::TrimSpace(credentialStore.Stdout)) : "";
  result.GCMInstalled = deps.isOnSearchPath("git-credential-manager");
  result.SelectedHost = target->Host;
  result.SelectedUser = target->User;

  auto expected = configuredKOVCredentialHelper(deps);
  for (const auto& value : values) {
    if (isPlatformIncompatibleCredentialHelper(value)) {
      result.KOVHelperIssues.push_back(core::Sprintf(
          "credential helper %q is only valid on macOS; run `kov auth setup-git` to remove it", oneLine(value)));
      continue;
    }
    if (!isKOVCredentialHelperValue(value)) continue;
    // No stale issue is reported when the expected value could not be computed.
    if (expected && value != *expected) result.KOVHelperIssues.push_back("stale kov credential helper: " + oneLine(value));
    if (std::string path = extractKOVHelperPath(value); !path.empty() && !pathExists(path)) {
      result.KOVHelperIssues.push_back("kov credential helper path does not exist: " + path);
    }
  }
  if (auto cred = deps.gitCredentialFill(target->Host, target->User)) {
    // Present when no user was chosen, git's answer names no user, or it names the chosen one;
    // target "alice" with answer "bob" gives false.
    result.GitCredentialPresent = target->User.empty() || cred->Username.empty() || cred->Username == target->User;
  } else {
    // No helper answered. When git asks this program for the host, the
    // program's own answer is the account store's token: the helper that
    // git started for this diagnosis does not ask for an SSH key's
    // passphrase a second time, so it may have stayed silent.
    auto stored = (*store)->GetTokenForUser(target->Host, target->User);
    // Both a non-empty stored token and git routing the host to this program are required.
    result.GitCredentialPresent = stored.found && !stored.value.empty() &&
                                  programServesHost(target->Host, values, expected, deps);
  }
  return result;
}

}  // namespace kov::credhelper
