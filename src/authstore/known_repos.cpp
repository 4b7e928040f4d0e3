/*
 * A fixed table of repository-to-account rows, built once on the first call, with an exact-key
 * lookup that returns a copy of the matching row.
 */
#include "authstore/known_repos.hpp"

#include "models/types.hpp"

namespace kov::authstore {

const std::map<std::string, RepoAuth>& KnownRepoAuth() {
  // A function-local static, so the table is built once, on first use, and that initialization is
  // thread-safe.
  static const std::map<std::string, RepoAuth> table = {
      {"octocat/Hello-World", RepoAuth{std::string(models::PublicGitHubHost), "octocat", "gh-auth"}},
      {"octocat/Spoon-Knife", RepoAuth{std::string(models::PublicGitHubHost), "octocat", "kov-file"}},
  };
  return table;
}

std::optional<RepoAuth> LookupKnownRepoAuth(const std::string& repoKey) {
  const auto& table = KnownRepoAuth();
  // Exact, case-sensitive match only.
  if (auto it = table.find(repoKey); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace kov::authstore
