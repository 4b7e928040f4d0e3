#pragma once
// The application's record of connected adapters, one per host, and which
// host is the default. Used by the one thread that runs a command or the
// terminal UI; it has no lock.
#include <map>
#include <memory>
#include <string>

#include "service/service.hpp"

namespace kov::adapter {

class Registry {
 public:
  // Stores the adapter under the host, replacing one stored before.
  void Register(const std::string& host, std::shared_ptr<service::Platform> adapter);
  // Any host is accepted, registered or not.
  void SetDefault(const std::string& host) { default_ = host; }
  // The adapter of a host; null when none is registered.
  std::shared_ptr<service::Platform> Get(const std::string& host) const;
  // The adapter of the default host; null when unset or not registered.
  std::shared_ptr<service::Platform> Default() const { return Get(default_); }
  const std::string& DefaultHost() const { return default_; }

 private:
  std::map<std::string, std::shared_ptr<service::Platform>> adapters_;
  std::string default_;
};

inline Registry NewRegistry() { return Registry(); }

}  // namespace kov::adapter
