#pragma once
// The executors of issues (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

Result<List<models::Issue>> ExecuteIssueList(const Context& ctx, App& a, const models::IssueState& state,
                                             std::int64_t limit);
Result<models::Issue> ExecuteIssueView(const Context& ctx, App& a, std::int64_t number);
Result<models::Issue> ExecuteIssueCreate(const Context& ctx, App& a, models::IssueCreateOptions opts);
Error ExecuteIssueClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment);
Error ExecuteIssueReopen(const Context& ctx, App& a, std::int64_t number);
Result<List<models::Comment>> ExecuteIssueComments(const Context& ctx, App& a, std::int64_t number);
Result<models::Comment> ExecuteIssueAddComment(const Context& ctx, App& a, std::int64_t number,
                                               const std::string& body);
Error ExecuteIssueSetLabels(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& labels);
Error ExecuteIssueSetAssignees(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& users);

}  // namespace kov::executor
