/*
 * A fixed table from owner/repo keys to prebuilt RepoAuth records, built once on first use. The
 * lookup is an exact, case-sensitive key match that returns a copy of the entry, or nullopt for
 * any other key.
 */
#include "config/known_repos.hpp"

#include "models/types.hpp"

namespace kov::config {

const std::map<std::string, authstore::RepoAuth>& KnownRepoAuth() {
  static const std::map<std::string, authstore::RepoAuth> table = {
      {"octocat/Hello-World", authstore::RepoAuth{std::string(models::PublicGitHubHost), "octocat", "gh-auth"}},
      {"octocat/Spoon-Knife", authstore::RepoAuth{std::string(models::PublicGitHubHost), "octocat", "kov-file"}},
  };
  return table;
}

std::optional<authstore::RepoAuth> LookupKnownRepoAuth(const std::string& repoKey) {
  const auto& table = KnownRepoAuth();
  if (auto it = table.find(repoKey); it != table.end()) return it->second;
  return std::nullopt;
}

}  // namespace kov::config
