#include "adapter/factory.hpp"

#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/hybrid/adapter.hpp"
#include "cliwrapper/cliwrapper.hpp"
#include "core/gofmt.hpp"
#include "tools/tools.hpp"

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

// The platforms' own tools that can serve a platform kind. The tool is
// found through tools::FindTool: on PATH, then /usr/local/bin, then
// /usr/bin.
struct nativeToolDefinition {
  std::string_view kind;
  cliwrapper::PlatformType wrapperKind;
  std::string_view tool;
};

constexpr nativeToolDefinition kNativeTools[] = {
    {"github", cliwrapper::PlatformType::GitHub, "gh"},
};

// A wrapper of the kind's tool for the host, or null when the kind has no
// tool, the tool is not installed or it does not answer --version.
std::shared_ptr<cliwrapper::CLIWrapper> findCLIWrapper(std::string_view kind, const std::string& host,
                                                       const std::string& token, const std::string& login) {
  for (const auto& row : kNativeTools) {
    if (row.kind != kind) continue;
    std::string path = tools::FindTool(std::string(row.tool));
    if (path.empty()) return nullptr;
    auto wrapper = cliwrapper::NewCLIWrapperForHost(row.wrapperKind, path, host, login, token);
    if (!wrapper || !(*wrapper)->IsAvailable()) return nullptr;
    return *wrapper;
  }
  return nullptr;
}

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
                                                                  const std::string& token, const std::string& login) {
  const auto* row = findAdapterFactory(kind.str());
  if (!row) return core::Errorf("unsupported platform: %s", kind.str());
  auto rest = row->newREST(host, apiBaseURL, token);
  if (!rest) return core::Errorf("failed to create %s adapter: %w", row->displayName, rest.err());
  auto wrapper = findCLIWrapper(kind.str(), host, token, login);
  if (!wrapper) return rest;
  return std::shared_ptr<service::Platform>(hybrid::NewHybridAdapter(std::move(wrapper), *rest, kind));
}

}  // namespace kov::adapter
