/*
 * Keeps one adapter per host in a map; looking up an unknown host gives null and adds nothing.
 */
#include "adapter/registry.hpp"

namespace kov::adapter {

void Registry::Register(const std::string& host, std::shared_ptr<service::Platform> adapter) {
  adapters_[host] = std::move(adapter);
}

std::shared_ptr<service::Platform> Registry::Get(const std::string& host) const {
  auto it = adapters_.find(host);
  return it == adapters_.end() ? nullptr : it->second;
}

}  // namespace kov::adapter
