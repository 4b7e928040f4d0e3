#pragma once
// Optional performance profiles, each written to its own file in the working
// directory when the run ends:
//   cpu.prof   CPU samples in pprof format (gperftools' libprofiler, opened
//              only when asked for); read with `google-pprof kov cpu.prof`.
//   mem.prof   a heap summary: glibc's allocator statistics, the process's
//              memory figures and malloc_info's XML.
//   block.prof time spent waiting, per blocking region (see ProfileRegion),
//              with the run's wall, CPU and context-switch figures.
//   trace.out  an event trace in the Chrome trace format (chrome://tracing,
//              Perfetto) of the run and of every ProfileRegion.
// A run without profiling flags pays nothing: no library is opened and a
// ProfileRegion costs one atomic load.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace kov::util {

// Starts the profiles asked for, in the order CPU, memory, block, trace.
// Only the files of those profiles are replaced. A failure returns at once
// and leaves the profiles started before it running.
core::Error StartProfiling(bool cpu, bool mem, bool block, bool trace);

// Stops whatever runs and writes its file; failures are reported on
// standard error. Does nothing when nothing runs.
void StopProfiling();

// A span of the program's work, recorded in the event trace while one runs;
// a Blocking span (waiting for a child process, the network, a lock) is also
// counted by the blocking profile.
class ProfileRegion {
 public:
  enum class Kind { Work, Blocking };
  explicit ProfileRegion(std::string_view name, Kind kind = Kind::Work);
  ~ProfileRegion();
  ProfileRegion(const ProfileRegion&) = delete;
  ProfileRegion& operator=(const ProfileRegion&) = delete;

 private:
  std::string name_;
  Kind kind_;
  std::int64_t start_ = -1;  // nanoseconds on the profiling clock; -1: not recorded
};

}  // namespace kov::util
