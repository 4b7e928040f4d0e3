#pragma once
// gperftools' CPU profiler (libprofiler), opened only when a CPU profile is
// asked for. Only this header includes gperftools/profiler.h.
#include <gperftools/profiler.h>

#include "core/result.hpp"
#include "lazylib/loader.hpp"

namespace kov::lazylib {

#define KOV_PROFILER_FUNCTIONS(X) X(ProfilerStart) X(ProfilerStop) X(ProfilerFlush)

struct ProfilerApi {
  KOV_PROFILER_FUNCTIONS(KOV_LAZY_MEMBER)
};

// The loaded libprofiler; the first call loads it.
core::Result<const ProfilerApi*> Profiler();

}  // namespace kov::lazylib
