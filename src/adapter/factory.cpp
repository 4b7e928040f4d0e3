#include "adapter/factory.hpp"

#include "adapter/gitea/adapter.hpp"
#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/hybrid/adapter.hpp"
#include "cliwrapper/cliwrapper.hpp"
#include "core/gofmt.hpp"
#include "platform/platform.hpp"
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

core::Result<std::shared_ptr<service::Platform>> newGiteaRESTAdapter(const std::string& host,
                                                                     const std::string& apiBaseURL,
                                                                     const std::string& token) {
  auto a = gitea::New(host, apiBaseURL, token);
  if (!a) return a.err();
  return std::shared_ptr<service::Platform>(*a);
}

core::Result<std::shared_ptr<service::Platform>> newForgejoRESTAdapter(const std::string& host,
                                                                       const std::string& apiBaseURL,
                                                                       const std::string& token) {
  auto a = gitea::NewForgejo(host, apiBaseURL, token);
  if (!a) return a.err();
  return std::shared_ptr<service::Platform>(*a);
}

// The REST constructor of each supported kind. The names and tools of
// the kinds are the platform table's; `toolWrapper` marks the kinds whose
// tool has a wrapper here (gh), the only ones worth starting a tool for.
constexpr adapterFactoryDefinition row(std::string_view kind, restAdapterFactory newREST, bool toolWrapper) {
  return {kind, platform::Find(kind)->displayName, newREST, toolWrapper};
}

constexpr adapterFactoryDefinition kAdapterFactories[] = {
    row("github", &newGitHubRESTAdapter, true),
    row("gitlab", &newGitLabRESTAdapter, false),
    row("gitea", &newGiteaRESTAdapter, false),
    row("forgejo", &newForgejoRESTAdapter, false),
};

// A wrapper of the kind's tool for the host, or null when the kind has no
// tool with a wrapper, the tool is not installed (tools::FindTool: on PATH,
// then /usr/local/bin, then /usr/bin) or it does not answer --version.
std::shared_ptr<cliwrapper::CLIWrapper> findCLIWrapper(const adapterFactoryDefinition& row,
                                                       const models::PlatformType& kind, const std::string& host,
                                                       const std::string& token, const std::string& login) {
  const platform::Facts* facts = platform::Find(kind);
  if (!row.toolWrapper || !facts || facts->tool.empty()) return nullptr;
  std::string path = tools::FindTool(std::string(facts->tool));
  if (path.empty()) return nullptr;
  auto wrapper = cliwrapper::NewCLIWrapperForHost(kind, path, host, login, token);
  if (!wrapper || !(*wrapper)->IsAvailable()) return nullptr;
  return *wrapper;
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
  auto wrapper = findCLIWrapper(*row, kind, host, token, login);
  if (!wrapper) return rest;
  return std::shared_ptr<service::Platform>(hybrid::NewHybridAdapter(std::move(wrapper), *rest, kind));
}

}  // namespace kov::adapter
