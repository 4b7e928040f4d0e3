/*
 * Declarations of the pull-request executors. Each takes the caller's context and the App and
 * works on the App's current owner and repository. Reads and creation return a Result holding the
 * record, list, comments or diff text, while close, reopen, merge and request-review return a bare
 * Error.
 */
#pragma once
// The executors of pull requests (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

// When showProgress is false the listing is fetched with an empty progress message.
Result<List<models::PullRequest>> ExecutePRList(const Context& ctx, App& a, const models::PRState& state,
                                                std::int64_t limit, bool showProgress);
Result<models::PullRequest> ExecutePRView(const Context& ctx, App& a, std::int64_t number);
// opts is taken by value because an empty TargetBranch is filled in with the repository's default
// branch before creation.
Result<models::PullRequest> ExecutePRCreate(const Context& ctx, App& a, models::PRCreateOptions opts);
Error ExecutePRClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment);
Error ExecutePRReopen(const Context& ctx, App& a, std::int64_t number);
// A merge whose only failure came after the change is reported as a warning on error output, and
// the call returns success.
Error ExecutePRMerge(const Context& ctx, App& a, std::int64_t number, models::PRMergeOptions opts);
Result<std::string> ExecutePRDiff(const Context& ctx, App& a, std::int64_t number);
Result<List<models::Comment>> ExecutePRComments(const Context& ctx, App& a, std::int64_t number);
Result<models::Comment> ExecutePRAddComment(const Context& ctx, App& a, std::int64_t number, const std::string& body);
Error ExecutePRRequestReview(const Context& ctx, App& a, std::int64_t number,
                             const std::vector<std::string>& reviewers);

}  // namespace kov::executor
