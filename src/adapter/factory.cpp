#include "adapter/factory.hpp"

#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter {

namespace {

core::Result<std::shared_ptr<service::Platform>> newGitHubRESTAdapter(const std::string& host,
                                                                      const std::string& apiBaseURL,
                                                                      const std::string& token) {
  auto a = github::New(host, apiBaseURL, token);
  if (!a) return a.err();
  return std::shared_ptr<service::Platform>(*a);
}

core::Result<std::shared_ptr<service::Platform>> newGitLabRESTAdapter(const std::string& host,
                                                                      const std::string& apiBaseURL,
                                                                      const std::string& token) {
  auto a = gitlab::New(host, apiBaseURL, token);
  if (!a) return a.err();
  return std::shared_ptr<service::Platform>(*a);
}

// The factory table: one row per supported platform kind.
constexpr adapterFactoryDefinition kAdapterFactories[] = {
    {"github", "GitHub", &newGitHubRESTAdapter},
    {"gitlab", "GitLab", &newGitLabRESTAdapter},
};

}  // namespace

const adapterFactoryDefinition* findAdapterFactory(std::string_view kind) {
  for (const auto& row : kAdapterFactories) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

core::Result<std::shared_ptr<service::Platform>> NewAdapter(const models::PlatformType& kind, const std::string& host,
                                                            const std::string& apiBaseURL, const std::string& token) {
  const auto* row = findAdapterFactory(kind.str());
  if (!row) return core::Errorf("unsupported platform: %s", kind.str());
  return row->newREST(host, apiBaseURL, token);
}

core::Result<std::shared_ptr<service::Platform>> NewHybridAdapter(const models::PlatformType& kind,
                                                                  const std::string& host,
                                                                  const std::string& apiBaseURL,
                                                                  const std::string& token, const std::string&) {
  const auto* row = findAdapterFactory(kind.str());
  if (!row) return core::Errorf("unsupported platform: %s", kind.str());
  auto rest = row->newREST(host, apiBaseURL, token);
  if (!rest) return core::Errorf("failed to create %s adapter: %w", row->displayName, rest.err());
  return rest;
}

}  // namespace kov::adapter
