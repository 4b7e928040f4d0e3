#pragma once
// Diagnosis of git's credential set-up: which helpers git uses, whether the
// program's own helper entries are current and point at an existing
// program, and whether git answers a credential for the chosen account.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "credhelper/deps.hpp"

namespace kov::credhelper {

struct GitAuthDoctorResult {
  std::string Helper;           // every global credential.helper, "\n"-joined, in git's order
  std::string CredentialStore;  // the global credential.credentialStore, trimmed
  bool GCMInstalled = false;    // git-credential-manager is on PATH
  std::string SelectedHost;
  std::string SelectedUser;
  bool GitCredentialPresent = false;  // git answers a credential for host and user
  std::vector<std::string> KOVHelperIssues;
};

// Chooses host and user as the sync does (the account store read without
// the system keychain) and reports. Only an unreadable account store or no
// target to choose fail; every other problem is an issue line or an empty
// field.
core::Result<GitAuthDoctorResult> ExecuteGitAuthDoctorWithoutKeyring(const std::string& host,
                                                                     const std::string& account,
                                                                     const std::string& repo,
                                                                     const Deps& deps = {});
// The same with the account store read from the storage the user chose
// (the system keychain too) unless skipKeyring is set.
core::Result<GitAuthDoctorResult> executeGitAuthDoctor(const std::string& host, const std::string& account,
                                                       const std::string& repo, bool skipKeyring,
                                                       const Deps& deps = {});

}  // namespace kov::credhelper
