#pragma once
// From a platform kind to a working adapter. The factory table maps each
// kind ("github", "gitlab", ...) to the constructor of the platform's REST
// adapter (its name and tool are the platform table's); kinds without a
// row are not supported.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cliwrapper/cliwrapper.hpp"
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
};

// The row of a kind; null for kinds the table does not hold ("unknown", "",
// "GitHub", ...).
const adapterFactoryDefinition* findAdapterFactory(std::string_view kind);

// The REST adapter of a kind: "unsupported platform: %s" for a kind without a
// row; otherwise whatever the constructor returns, its error unchanged.
core::Result<std::shared_ptr<service::Platform>> NewAdapter(const models::PlatformType& kind, const std::string& host,
                                                            const std::string& apiBaseURL, const std::string& token);

// A wrapper of the kind's tool for the host, or null when the kind has no
// tool with a wrapper, the tool is not installed (tools::FindTool: on PATH,
// then /usr/local/bin, then /usr/bin) or does not answer --version. tea must
// answer as the Gitea client and runs only as the tea login whose server is
// host (exact host and port) and whose token is the one kov selected; when
// tea holds no such login there is no wrapper (never tea's default login,
// never another account of the host).
// teaLogin names the tea login that is the account kov connects with on
// host (exact host and port, the selected token), or "" when tea holds none.
// It comes from the credentials layer (the application object passes
// nativeauth's lookup); without one, tea is never used.
using TeaLoginLookup = std::function<std::string(const std::string& host, const std::string& token)>;

std::shared_ptr<cliwrapper::CLIWrapper> FindCLIWrapper(const models::PlatformType& kind, const std::string& host,
                                                       const std::string& token, const std::string& login,
                                                       const TeaLoginLookup& teaLogin = {});

// The adapter the application connects with: the REST adapter, wrapped in
// the hybrid adapter when the platform's own tool (gh, glab, tea) is
// installed and answers --version; tea only when it holds a login for the
// account the token belongs to (never tea's default login). A constructor
// failure reads "failed to create %s adapter: %w" with the display name.
// The token (and, for gh and glab, the host) go to the tool through its
// environment; the login is the resolved account's user name. teaLogin as
// for FindCLIWrapper.
core::Result<std::shared_ptr<service::Platform>> NewHybridAdapter(const models::PlatformType& kind,
                                                                  const std::string& host,
                                                                  const std::string& apiBaseURL,
                                                                  const std::string& token, const std::string& login,
                                                                  const TeaLoginLookup& teaLogin = {});

}  // namespace kov::adapter
