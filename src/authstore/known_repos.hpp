#pragma once
// The built-in repository table: repositories whose account and kind of
// credential are known in advance, keyed "owner/repo" (exact,
// case-sensitive). It is fixed at build time and never written.
#include <map>
#include <optional>
#include <string>

#include "authstore/auth_config.hpp"

namespace kov::authstore {

const std::map<std::string, RepoAuth>& KnownRepoAuth();

// The row of "owner/repo", if any.
std::optional<RepoAuth> LookupKnownRepoAuth(const std::string& repoKey);

}  // namespace kov::authstore
