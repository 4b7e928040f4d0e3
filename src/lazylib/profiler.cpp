/*
 * Loads libprofiler once per process and returns its function table or the cached load error;
 * callers reach it only when they need CPU profiling.
 */
#include "lazylib/profiler.hpp"

#include <mutex>

namespace kov::lazylib {

core::Result<const ProfilerApi*> Profiler() {
  static ProfilerApi api;
  static core::Error err;
  static std::once_flag once;
  std::call_once(once, [] {
    const Symbol symbols[] = {KOV_PROFILER_FUNCTIONS(KOV_LAZY_SYMBOL)};
    err = Load({"libprofiler.so.0", "libprofiler.so"}, symbols);
  });
  if (err) return err;
  return static_cast<const ProfilerApi*>(&api);
}

}  // namespace kov::lazylib
