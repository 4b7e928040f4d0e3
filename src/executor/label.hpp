#pragma once
// The executors of labels (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

Result<List<models::Label>> ExecuteLabelList(const Context& ctx, service::Platform& p, const std::string& owner,
                                             const std::string& repo);
Result<models::Label> ExecuteLabelCreate(const Context& ctx, service::Platform& p, const std::string& owner,
                                         const std::string& repo, models::LabelCreateOptions opts);
Error ExecuteLabelDelete(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo,
                         const std::string& name);

}  // namespace kov::executor
