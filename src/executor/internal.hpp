#pragma once
// Helpers shared by the executor files.
#include <memory>
#include <string>

#include "executor/executor.hpp"

namespace kov::executor {

// The error of an executor called on an App without a connected adapter
// (or whose adapter lacks the service); callers connect first.
Error notConnected(const std::string& command);

// A failure when no repository is known (no working copy and no usable
// --repo owner/name); nil otherwise.
Error noRepository(App& a, const std::string& command);

// The per-resource service of the App's adapter, or null.
template <class Get>
auto serviceOf(App& a, Get get) -> decltype(get(*a.GetAdapter())) {
  auto adapter = a.GetAdapter();
  if (!adapter) return nullptr;
  return get(*adapter);
}

}  // namespace kov::executor
