#pragma once
// The executors of CI pipelines (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

// An empty ref asks for "main".
Result<models::Pipeline> ExecuteCIStatus(const Context& ctx, App& a, const std::string& ref);
Result<List<models::Pipeline>> ExecuteCIList(const Context& ctx, App& a, std::int64_t limit);
Result<models::Pipeline> ExecuteCIGet(const Context& ctx, App& a, std::int64_t id);
// The run this trigger started; ID 0 when the platform accepted the request
// but no run is known yet.
Result<models::Pipeline> ExecuteCITrigger(const Context& ctx, App& a, const std::string& ref);
Error ExecuteCICancel(const Context& ctx, App& a, std::int64_t id);
Result<models::Pipeline> ExecuteCIRetry(const Context& ctx, App& a, std::int64_t id);
Result<std::string> ExecuteCILogs(const Context& ctx, App& a, std::int64_t jobID);
// The same, writing the log to out as it downloads where the platform can.
Error ExecuteCILogsTo(const Context& ctx, App& a, std::int64_t jobID, core::Writer& out);

}  // namespace kov::executor
