#pragma once
// The one-screen summary of the authentication set-up (Auth Summary on the
// dashboard, Auth Health under Account & Auth): storage, accounts, git's
// credential helper, the working copy's repository, and one recommended
// next step. It connects to nothing and changes nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "executor/auth.hpp"
#include "nativeauth/nativeauth.hpp"

namespace kov::tui {

inline std::function<core::Result<executor::AuthStatusResult>()> authStatusFunc = &executor::ExecuteAuthStatus;
// git's credential helper as the summary sees it: the program's own helper
// (Set Up Git HTTPS installs it in the global configuration) when there is
// one, usable when the program it names can be run; else the first helper
// that can hold tokens.
std::optional<nativeauth::CredentialHelperInfo> detectAuthHomeCredentialHelper();
inline std::function<std::optional<nativeauth::CredentialHelperInfo>()> detectCredentialHelperFunc =
    &detectAuthHomeCredentialHelper;

struct authHomeSnapshot {
  authstore::StorageType storageType;
  core::Error storageError;
  std::optional<nativeauth::CredentialHelperInfo> credentialHelper;
  std::vector<executor::AuthStatusEntry> accounts;
  std::optional<executor::DetectedRepoInfo> detectedRepo;
  int failingAccounts = 0;

  std::string Render() const;
  std::string storageSummary() const;
  std::string accountSummary() const;
  std::string activeAccount() const;
  std::string gitHTTPSSummary() const;
  std::string recommendation() const;
};

core::Result<authHomeSnapshot> collectAuthHomeSnapshot();
core::Result<std::string> ExecuteAuthHome();

}  // namespace kov::tui
