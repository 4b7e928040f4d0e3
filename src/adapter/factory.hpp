#pragma once
// From a platform kind to a working adapter. The factory table maps each
// kind ("github", "gitlab", ...) to the constructor of the platform's REST
// adapter (its name and tool are the platform table's); kinds without a
// row are not supported.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "models/types.hpp"
#include "service/service.hpp"

namespace kov::adapter {

// A REST adapter constructor: (host, API base URL, token).
using restAdapterFactory = core::Result<std::shared_ptr<service::Platform>> (*)(const std::string& host,
                                                                               const std::string& apiBaseURL,
                                                                               const std::string& token);

struct adapterFactoryDefinition {
  std::string_view kind;         // compared exactly
  std::string_view displayName;  // the name in the factory's error texts
  restAdapterFactory newREST;
  bool toolWrapper;  // the platform's tool has a wrapper: try the hybrid adapter
};

// The row of a kind; null for kinds the table does not hold ("unknown", "",
// "GitHub", ...).
const adapterFactoryDefinition* findAdapterFactory(std::string_view kind);

// The REST adapter of a kind: "unsupported platform: %s" for a kind without a
// row; otherwise whatever the constructor returns, its error unchanged.
core::Result<std::shared_ptr<service::Platform>> NewAdapter(const models::PlatformType& kind, const std::string& host,
                                                            const std::string& apiBaseURL, const std::string& token);

// The adapter the application connects with: the REST adapter, wrapped in
// the hybrid adapter when the platform's own tool (gh for GitHub) is
// installed and answers --version. A constructor failure reads "failed to
// create %s adapter: %w" with the display name. The token and the login
// (the resolved account's user name) are handed to the tool as well.
core::Result<std::shared_ptr<service::Platform>> NewHybridAdapter(const models::PlatformType& kind,
                                                                  const std::string& host,
                                                                  const std::string& apiBaseURL,
                                                                  const std::string& token, const std::string& login);

}  // namespace kov::adapter
