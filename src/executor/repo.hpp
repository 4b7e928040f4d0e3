#pragma once
// The executors of repositories, releases, browse and status (see
// executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

// An empty owner or repository takes the App's; the pair is checked as a
// repository target of the App's host and platform before any call.
Result<models::Repository> ExecuteRepoView(const Context& ctx, App& a, std::string owner, std::string repo);
Result<List<models::Repository>> ExecuteRepoList(const Context& ctx, App& a, std::int64_t limit,
                                                 const std::string& owner);
Result<models::Repository> ExecuteRepoCreate(const Context& ctx, App& a, models::RepoCreateOptions opts);
Result<List<models::Release>> ExecuteReleaseList(const Context& ctx, App& a, bool includeDrafts,
                                                 bool includePrerelease, std::int64_t limit);
Result<models::Release> ExecuteReleaseView(const Context& ctx, App& a, const std::string& tag);
Result<models::Release> ExecuteReleaseCreate(const Context& ctx, App& a, models::ReleaseCreateOptions opts);
Error ExecuteReleaseDelete(const Context& ctx, App& a, const std::string& tag);
// The asset is written to dest whole or not at all.
Error ExecuteReleaseDownload(const Context& ctx, App& a, const std::string& tag, const std::string& asset,
                             const std::string& dest);
// Opens the repository's web page with the system's opener.
Error ExecuteBrowse(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo);

// What detection finds for the working directory.
using StatusInfo = models::StatusInfo;
// Runs detection only (no service call).
Result<StatusInfo> ExecuteStatus(const Context& ctx, App& a);

}  // namespace kov::executor
