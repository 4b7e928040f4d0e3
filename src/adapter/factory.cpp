/*
 * Builds a platform adapter for a kind of forge: a fixed table maps each supported kind to a REST
 * constructor and a display name, and NewAdapter looks the kind up and calls that constructor.
 * NewHybridAdapter first builds the REST adapter the same way, then asks FindCLIWrapper for a
 * command-line tool wrapper for the kind and host. When a usable wrapper is found, the two are
 * combined through the hybrid adapter; otherwise the REST adapter alone is returned. For the Gitea
 * tool family, a wrapper also needs a login from the caller's TeaLoginLookup.
 */
#include "adapter/factory.hpp"

#include "adapter/bitbucket/adapter.hpp"
#include "adapter/gitea/adapter.hpp"
#include "adapter/github/adapter.hpp"
#include "adapter/gitlab/adapter.hpp"
#include "adapter/hybrid/adapter.hpp"
#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/gitea.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "platform/platform.hpp"
#include "tools/tools.hpp"

namespace kov::adapter {

namespace {

// Each constructor converts its concrete adapter to the shared service::Platform pointer and
// passes a construction error back unchanged.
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

// Bitbucket Cloud is one service: its API is the configured one, else
// BITBUCKET_API_BASE_URL, else the public API. The address routing makes up
// from a host ("https://<host>/2.0") is not taken, so a Bitbucket token
// never goes to a host that only a remote named.
core::Result<std::shared_ptr<service::Platform>> newBitbucketRESTAdapter(const std::string& host,
                                                                         const std::string& apiBaseURL,
                                                                         const std::string& token) {
  std::string base = apiBaseURL;
  // The configured base is cleared when it equals, ignoring case, the default that
  // platform::DefaultAPIBase derives for this host, so bitbucket::New chooses the address itself.
  if (core::EqualFold(base, platform::DefaultAPIBase(models::PlatformBitbucket, host))) base.clear();
  auto a = bitbucket::New(host, base, token);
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
// the kinds are the platform table's; whether a kind's tool is tried is
// cliwrapper::HasWrapper's answer.
constexpr adapterFactoryDefinition row(std::string_view kind, restAdapterFactory newREST) {
  // platform::Find is dereferenced, so every kind in the table must be in the platform table,
  // which also supplies the display name.
  return {kind, platform::Find(kind)->displayName, newREST};
}

// Kinds are unique, so the order only decides how soon a lookup finds its row.
constexpr adapterFactoryDefinition kAdapterFactories[] = {
    row("github", &newGitHubRESTAdapter),
    row("gitlab", &newGitLabRESTAdapter),
    row("gitea", &newGiteaRESTAdapter),
    row("forgejo", &newForgejoRESTAdapter),
    row("bitbucket", &newBitbucketRESTAdapter),
};

}  // namespace

const adapterFactoryDefinition* findAdapterFactory(std::string_view kind) {
  for (const auto& row : kAdapterFactories) {
    // The match is exact and case-sensitive, and the pointer into this static table stays valid
    // for the whole run.
    if (row.kind == kind) return &row;
  }
  // Unknown kinds give nullptr, which both constructors below turn into an "unsupported platform"
  // error.
  return nullptr;
}

std::shared_ptr<cliwrapper::CLIWrapper> FindCLIWrapper(const models::PlatformType& kind, const std::string& host,
                                                       const std::string& token, const std::string& login,
                                                       const TeaLoginLookup& teaLogin) {
  const platform::Facts* facts = platform::Find(kind);
  // There is no wrapper when cliwrapper has none for the kind, the kind is not in the platform
  // table, or its facts name no tool.
  if (!cliwrapper::HasWrapper(kind) || !facts || facts->tool.empty()) return nullptr;
  std::string path = tools::FindTool(std::string(facts->tool));
  // An empty path from FindTool means the tool was not found, so there is no wrapper.
  if (path.empty()) return nullptr;
  std::string toolLogin = login;
  if (facts->toolFamily == models::PlatformGitea.str()) {
    // Only the Gitea client is asked for its logins.
    if (!cliwrapper::GiteaWrapper(cliwrapper::NewCLIExecutor(path), "").IsAvailable()) return nullptr;
    // The caller's login is replaced by the one looked up; with no lookup function, or an empty
    // answer, there is no wrapper.
    toolLogin = teaLogin ? teaLogin(host, token) : std::string();
    if (toolLogin.empty()) return nullptr;
  }
  auto wrapper = cliwrapper::NewCLIWrapperForHost(kind, path, host, toolLogin, token);
  // A wrapper that was not built, or that reports itself unavailable, gives nullptr, so the caller
  // falls back to REST alone.
  if (!wrapper || !(*wrapper)->IsAvailable()) return nullptr;
  return *wrapper;
}

core::Result<std::shared_ptr<service::Platform>> NewAdapter(const models::PlatformType& kind, const std::string& host,
                                                            const std::string& apiBaseURL, const std::string& token) {
  const auto* row = findAdapterFactory(kind.str());
  if (!row) return core::Errorf("unsupported platform: %s", kind.str());
  // The REST constructor's error is returned unchanged here, unlike NewHybridAdapter.
  return row->newREST(host, apiBaseURL, token);
}

core::Result<std::shared_ptr<service::Platform>> NewHybridAdapter(const models::PlatformType& kind,
                                                                  const std::string& host,
                                                                  const std::string& apiBaseURL,
                                                                  const std::string& token, const std::string& login,
                                                                  const TeaLoginLookup& teaLogin) {
  const auto* row = findAdapterFactory(kind.str());
  if (!row) return core::Errorf("unsupported platform: %s", kind.str());
  auto rest = row->newREST(host, apiBaseURL, token);
  // A REST failure is wrapped with the kind's display name, as in "failed to create <displayName>
  // adapter: ...".
  if (!rest) return core::Errorf("failed to create %s adapter: %w", row->displayName, rest.err());
  auto wrapper = FindCLIWrapper(kind, host, token, login, teaLogin);
  // Without a usable CLI wrapper the plain REST adapter is returned.
  if (!wrapper) return rest;
  // The wrapper and the REST adapter are combined into one hybrid platform for this kind.
  return std::shared_ptr<service::Platform>(hybrid::NewHybridAdapter(std::move(wrapper), *rest, kind));
}

}  // namespace kov::adapter
