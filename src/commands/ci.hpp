#pragma once
// The `ci` commands' options and their connected work: pipelines and jobs
// of the current repository. Their executors detect the platform and
// connect by themselves.
#include <cstdint>
#include <string>

#include "commands/connected.hpp"

namespace kov::commands {

struct CIRefOptions {
  std::string Ref;
};
struct CIListOptions {
  std::int64_t Limit = 20;
};
struct CIIDOptions {
  std::int64_t ID = 0;
  bool Yes = false;  // cancel only
};

core::Error RunCIStatus(Connected& r, const CIRefOptions& o);
core::Error RunCIList(Connected& r, const CIListOptions& o);
core::Error RunCIView(Connected& r, const CIIDOptions& o);
// The terminal UI keeps the pipeline.
core::Error RunCITrigger(Connected& r, const CIRefOptions& o);
core::Error RunCICancel(Connected& r, const CIIDOptions& o);
// The terminal UI keeps the new pipeline.
core::Error RunCIRetry(Connected& r, const CIIDOptions& o);
// The job's log: on the command line it goes to standard output as it
// downloads; the terminal UI keeps its text.
core::Error RunCILogs(Connected& r, const CIIDOptions& o);

}  // namespace kov::commands
