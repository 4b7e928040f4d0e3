/*
 * Turns a browse argument into an owner and repository, or falls back to the working copy's, and
 * opens its page through the App's adapter.
 */
#include "commands/browse.hpp"

#include <tuple>

#include "executor/repo.hpp"
#include "app/app.hpp"

namespace kov::commands {

BrowseOptions BrowseTarget(const std::string& word) {
  BrowseOptions o;
  auto slash = word.find('/');
  // "a/b" gives "a" and "b"; "a" and "a/b/c" leave both empty.
  if (slash != std::string::npos && word.find('/', slash + 1) == std::string::npos) {
    o.Owner = word.substr(0, slash);
    o.Repo = word.substr(slash + 1);
  }
  return o;
}

core::Error RunBrowse(const core::Context& ctx, app::App& a, const BrowseOptions& o) {
  std::string owner = o.Owner, repo = o.Repo;
  // When either half is empty, both are replaced, so a partial target is never mixed with the
  // working copy's repository.
  if (owner.empty() || repo.empty()) std::tie(owner, repo) = a.GetOwnerRepo();
  return executor::ExecuteBrowse(ctx, *a.GetAdapter(), owner, repo);
}

}  // namespace kov::commands
