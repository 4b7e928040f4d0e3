#pragma once
// The actions of the repository, release and CI menus, and the hub's
// repository items (status, current repository, browse). Each asks what
// its operation lacks and calls the command's work (commands/) that the
// command line calls; owner and repository are the App's detected ones.
#include <string>

#include "app/app.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "models/records.hpp"
#include "tui/actions.hpp"

namespace kov::tui {

// The dispatchers of the `repo`, `release` and `ci` menus; an action they
// do not know gives no value and no error.
Outcome executeRepoAction(const core::Context& ctx, app::App* a, const std::string& action);
Outcome executeReleaseAction(const core::Context& ctx, app::App* a, const std::string& action);
Outcome executeCIAction(const core::Context& ctx, app::App* a, const std::string& action);

// The hub items `status`, `repo_view` and `browse`; others give nothing.
Outcome executeRepoHubAction(const core::Context& ctx, app::App* a, const std::string& action);

// The repository view: the given pair when both are set, else the App's
// when both are known, else the "owner/repo" answer split at its last "/"
// (a nested group's path stays in the owner).
core::Result<models::Repository> ExecuteRepoView(const core::Context& ctx, app::App& a, std::string owner,
                                                 std::string repo);

// "Status:" with the detected repository, remote and platform, one line each.
core::Result<std::string> ExecuteStatus(const core::Context& ctx, app::App& a);

// Opens the detected repository's web page.
core::Error ExecuteBrowse(const core::Context& ctx, app::App& a);

// The file a downloaded asset is written to: the typed path with a leading
// "~/" at the home directory; an existing directory gets the asset's name
// inside it.
core::Result<std::string> assetDownloadPath(const std::string& typed, const std::string& assetName);

}  // namespace kov::tui
