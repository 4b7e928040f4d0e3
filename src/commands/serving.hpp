#pragma once
// The adapter a command works on, for the command layer's own files.
#include <string>

#include "app/app.hpp"
#include "core/result.hpp"
#include "executor/conventions.hpp"

namespace kov::commands {

// The App's connected adapter when it serves what the command needs (get);
// otherwise the command's not-connected error.
template <class Svc>
core::Result<app::PlatformPtr> adapterFor(app::App& a, executor::ServiceOf<Svc> get, const std::string& command) {
  app::PlatformPtr adapter = a.GetAdapter();
  if (!adapter || !((*adapter).*get)()) return core::Error(executor::notConnected(command));
  return adapter;
}

}  // namespace kov::commands
