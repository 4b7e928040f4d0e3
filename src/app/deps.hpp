#pragma once
// The replaceable operations an App works through (appDeps) and the time
// limits of the outside operations. An empty entry means the default.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/registry.hpp"
#include "authstore/auth_config.hpp"
#include "config/config.hpp"
#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/result.hpp"
#include "core/writer.hpp"
#include "detect/detect.hpp"
#include "gitcred/gitcred.hpp"
#include "models/types.hpp"
#include "nativeauth/nativeauth.hpp"
#include "output/printer.hpp"
#include "platform/platform.hpp"
#include "progress/spinner.hpp"
#include "service/service.hpp"

namespace kov::cliwrapper {
class ToolRunner;
}  // namespace kov::cliwrapper

namespace kov::app {

using AuthPtr = std::shared_ptr<authstore::AuthConfig>;
using PlatformPtr = std::shared_ptr<service::Platform>;
using Strings = std::vector<std::string>;

// Time limits of the outside operations.
inline constexpr core::Duration RemoteListTimeout = core::Second * 10;
inline constexpr core::Duration RemoteProbeTimeout = core::Second * 5;
inline constexpr core::Duration GitCredentialTimeout = core::Second * 5;
inline constexpr core::Duration CredentialValidationTimeout = core::Second * 5;

// The credentials and hosts known to the platforms' own tools and to the
// Bitbucket variables of the environment.
struct nativeAuthProvider {
  std::function<core::Result<std::string>(const std::string& host, const std::string& user)> getGHAuthTokenForHost;
  std::function<core::Result<std::string>(const std::string& host)> getGlabAuthToken;
  std::function<core::Result<std::string>(const std::string& host)> getGlabCurrentUser;
  std::function<core::Result<std::string>(const std::string& host)> getTeaAuthToken;
  std::function<core::Result<std::string>(const std::string& host, const std::string& login)> getTeaAuthTokenForLogin;
  std::function<core::Result<std::string>(const std::string& host)> getBitbucketTokenForHost;
  // The hosts each tool is logged in to (which hosts a tool's or an
  // environment token may be offered to).
  std::function<core::Result<Strings>()> getGHHosts;
  std::function<core::Result<Strings>()> getGlabHosts;
  std::function<core::Result<Strings>()> getTeaHosts;
  std::function<Strings()> getBitbucketHostsFromEnv;

  nativeAuthProvider withDefaults() const;

  // The hosts of one of the platform table's host sources, through the
  // lookups above; none for HostSource::None.
  core::Result<Strings> knownHosts(platform::HostSource source) const;

  struct Token {
    std::string token;
    std::string account;
  };
  // The tool-held token of a platform's host, for one account or for none.
  core::Result<Token> resolve(const models::PlatformType& platform, const std::string& host,
                              const std::string& account) const;
};

struct appDeps {
  std::function<core::Result<config::Config>()> loadConfig;
  std::function<core::Result<AuthPtr>()> loadAuth;
  std::function<core::Result<AuthPtr>()> loadAuthWithoutKeyring;
  std::function<core::Result<detect::CurrentRepository>()> detectCurrentRepository;
  std::function<core::Result<std::vector<detect::RemoteInfo>>(core::Duration)> parseRemotes;
  std::function<models::PlatformType(const detect::RemoteInfo&, const config::Config*, core::Duration)> detectPlatform;
  std::function<std::optional<nativeauth::CredentialHelperInfo>()> detectCredentialHelper;
  std::function<core::Result<gitcred::Credential>(const core::Context&, const std::string& host,
                                                  const std::string& protocol, const std::string& user)>
      fillGitCredential;
  std::function<core::Result<PlatformPtr>(const models::PlatformType& platform, const std::string& host,
                                          const std::string& apiBaseURL, const std::string& token,
                                          const std::string& user)>
      newPlatformAdapter;
  std::function<core::Result<std::string>(const core::Context&, const models::PlatformType& platform,
                                          const std::string& host, const std::string& apiBaseURL,
                                          const std::string& token)>
      validatePlatformCredential;
  // The token of the environment for a platform. Without platformVariables
  // only KOV_TOKEN counts (the host was not named for the platform).
  std::function<std::string(const models::PlatformType& platform, bool platformVariables)> resolveEnvironmentToken;
  std::function<models::PlatformType(const authstore::AuthConfig*, const config::Config*, std::string_view host)>
      resolvePlatformForHost;
  std::function<std::string(const config::Config*, std::string_view platform, std::string_view host)>
      resolveAPIBaseURL;
  std::function<std::string(std::string_view)> normalizeHost;
  std::function<adapter::Registry()> newRegistry;
  std::function<std::shared_ptr<output::Printer>(const std::string& format, std::shared_ptr<core::Writer> w,
                                                 bool color)>
      newPrinter;
  nativeAuthProvider nativeAuth;
  // The spinner of a changing executor's step, writing to err (the
  // session's error stream).
  std::function<std::shared_ptr<progress::Spinner>(const std::string& text, std::shared_ptr<core::Writer> err)>
      newSpinner;
  // The runner of a platform tool for the commands that run it themselves
  // (the project commands' gh); empty: theirs.
  std::function<std::shared_ptr<cliwrapper::ToolRunner>(const std::string& executable)> newToolRunner;

  appDeps withDefaults() const;
};

}  // namespace kov::app
