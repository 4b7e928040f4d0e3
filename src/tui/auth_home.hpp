#pragma once
// The one-screen summary of the authentication set-up (Auth Summary on the
// dashboard, Auth Health under Account & Auth): storage, accounts, git's
// credential helper, the working copy's repository, and one recommended
// next step. It connects to nothing and changes nothing.
#include <optional>
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "executor/auth.hpp"
#include "nativeauth/nativeauth.hpp"
#include "tui/deps.hpp"

namespace kov::tui {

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

// The accounts, the storage and git's helper through deps (authStatus,
// detectActiveStorageType, detectCredentialHelper).
core::Result<authHomeSnapshot> collectAuthHomeSnapshot(const Deps& deps);
core::Result<std::string> ExecuteAuthHome(const Deps& deps);

}  // namespace kov::tui
