#pragma once
// The application object of one command or of one terminal-UI session.
//
// It works for one Session (the choices of the user and the streams, see
// session.hpp). Building it sets up logging and profiling from the session,
// loads the configuration and the account store and creates the output
// printer on the session's output stream.
// DetectPlatform then works out the platform, host, owner and repository of
// the working copy and connects; Connect connects with what is already
// known. Connecting picks a credential from a fixed list of candidates,
// checks it against the platform's current-user call and builds the adapter
// through the factory. The executors read the connected adapter, owner and
// repository from here.
//
// Every operation that reaches the outside world goes through the table of
// replaceable functions (appDeps); an empty entry means the default.
//
// Credentials and hosts: a token taken from the environment for one
// platform (GITHUB_TOKEN, GH_TOKEN, GITLAB_TOKEN, BITBUCKET_TOKEN) or held by
// a platform's own tool is only offered to a host the user has named for
// that platform (its public host, a configured platform entry, a stored
// account's host, a host the tool is logged in to); KOV_TOKEN, which the
// user sets for kov itself, goes to whatever host was detected. With
// --account only that account's credentials are taken. No credential value
// is ever written to a log line.
// The parts: app/session.hpp (the session), app/deps.hpp (the replaceable
// operations), both included here; app/connection.hpp (the connection's
// pieces that need no App), which a file that uses them includes itself.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "adapter/registry.hpp"
#include "app/deps.hpp"
#include "app/session.hpp"
#include "config/config.hpp"
#include "core/context.hpp"
#include "core/result.hpp"
#include "models/types.hpp"
#include "output/printer.hpp"

namespace kov::app {

struct authCandidate;  // app/connection.hpp

class App {
 public:
  // session null: an empty session on the process's streams.
  App(core::Context ctx, appDeps deps, SessionPtr session = nullptr);

  // --- detection and connection ---

  // Works out platform, host, owner and repository of the working copy and
  // connects when host and platform are known; succeeds unconnected when
  // either stays unknown.
  core::Error DetectPlatform();
  // Connects with the host and platform already held, else the session's
  // (--host and --platform).
  core::Error Connect();
  // Drops the adapter and connects again for the session's account.
  core::Error Reconnect();

  // --- accessors ---

  PlatformPtr GetAdapter() const { return adapter_; }
  void SetAdapter(PlatformPtr a) { adapter_ = std::move(a); }
  AuthPtr GetAuthConfig() const { return auth_; }
  void SetAuthConfig(AuthPtr store) { auth_ = std::move(store); }
  const std::optional<config::Config>& GetConfig() const { return cfg_; }
  const std::string& GetDetectedAuthType() const { return detectedAuthType_; }
  const std::string& GetDetectedRepo() const { return detectedRepo_; }
  // The git remote that detection read ("origin"); empty when none was.
  const std::string& GetDetectedRemote() const { return detectedRemote_; }
  const std::string& GetHost() const { return host_; }
  void SetHost(std::string host) { host_ = std::move(host); }
  std::pair<std::string, std::string> GetOwnerRepo() const { return {owner_, repo_}; }
  void SetOwnerRepo(std::string owner, std::string repo) {
    owner_ = std::move(owner);
    repo_ = std::move(repo);
  }
  const models::PlatformType& GetPlatform() const { return platform_; }
  void SetPlatform(models::PlatformType p) { platform_ = std::move(p); }
  std::shared_ptr<output::Printer> GetPrinter() const { return printer_; }
  void SetPrinter(std::shared_ptr<output::Printer> p) { printer_ = std::move(p); }
  const adapter::Registry& GetRegistry() const { return registry_; }
  const core::Context& Ctx() const { return ctx_; }
  // For its life the App works under another context (detection, the
  // connection's validation requests and tool runs obey it), then has its
  // own back. The terminal UI gives each action's context so, so that the
  // interrupt key ends the connection inside an action as it ends the
  // action's requests.
  class ContextScope {
   public:
    ContextScope(App& a, core::Context ctx) : app_(a), saved_(std::exchange(a.ctx_, std::move(ctx))) {}
    ~ContextScope() { app_.ctx_ = std::move(saved_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

   private:
    App& app_;
    core::Context saved_;
  };
  // The session this App works for, and its streams.
  Session& GetSession() const { return *session_; }
  const SessionPtr& GetSessionPtr() const { return session_; }
  const std::shared_ptr<core::IOStreams>& IO() const { return session_->Streams(); }

  // The replaceable operations with every empty entry defaulted.
  appDeps dependencies() const { return deps_.withDefaults(); }

  // --- the steps, open to tests ---

  // The whole connection for an account (empty: none selected).
  core::Error connectPlatform(const std::string& account);

  struct ConfiguredToken {
    std::string token;
    std::string user;
  };
  // The stored token for the App's host: of the user when one is given,
  // else of the active account, the host's default entry or its only user.
  core::Result<ConfiguredToken> resolveConfiguredToken(const std::string& user) const;

  struct ValidatedCredential {
    std::string token;  // empty: nothing validated
    std::string user;
  };
  // Takes the first candidate that validates, gathering no further.
  // exclusive: the account was asked for by --account, so credentials of
  // anyone else are never taken.
  core::Result<ValidatedCredential> resolveValidatedCredential(const std::string& account,
                                                               const std::string& configuredToken,
                                                               bool exclusive = false);
  // Gathers the candidates source by source, in the order they are tried
  // (duplicates dropped), and hands each to take as soon as it is gathered;
  // take returns true to end the search. A source is gathered only when
  // take declined every candidate before it, so the sources after the one
  // taken (a tool's token, git's helper) are never asked. A token holding a
  // control character ends the search with an error naming its source,
  // before take sees it.
  core::Error searchCandidates(const std::string& account, const std::string& configuredToken, bool exclusive,
                               const std::function<bool(const authCandidate&)>& take);
  // Every candidate in the order they are tried, duplicates dropped (up to
  // a refused one).
  std::vector<authCandidate> gatherCandidates(const std::string& account, const std::string& configuredToken,
                                              bool exclusive);

  // Whether the user named the App's host for the platform, so that the
  // platform's environment tokens and tool-held tokens may go to it. Any
  // place that names the host for this platform will do
  // (routing::HostNamedForPlatform, through the App's tool lookups); the
  // credential helper, which has no platform yet, picks one with
  // routing::ExternalCredentialPlatform from the same places.
  bool hostNamedForPlatform(const models::PlatformType& platform) const;

  // The platform routing says for a host; empty for an empty host.
  models::PlatformType resolveConfiguredPlatform(const std::string& host) const;

 private:
  friend core::Result<std::shared_ptr<App>> newAppWithDeps(const core::Context&, std::optional<config::Config>, bool,
                                                           appDeps, SessionPtr);

  const config::Config* cfgPtr() const { return cfg_ ? &*cfg_ : nullptr; }
  // The run's secret registry (core/secrets.hpp): every credential value
  // this App sees is remembered there, so that no log line, printed record
  // or error line shows one.
  std::string redact(std::string text) const;
  void rememberSecret(const std::string& secret);

  std::optional<config::Config> cfg_;
  AuthPtr auth_;
  adapter::Registry registry_;
  std::shared_ptr<output::Printer> printer_;
  core::Context ctx_;
  models::PlatformType platform_;
  std::string host_;
  std::string owner_;
  std::string repo_;
  std::string detectedRepo_;
  std::string detectedRemote_;
  std::string detectedAuthType_;
  PlatformPtr adapter_;
  appDeps deps_;
  SessionPtr session_;
};

using AppPtr = std::shared_ptr<App>;

// The command line's App: the account store is read with secure storage.
// session: the command's (null: an empty one on the process's streams);
// cfg: a configuration to use instead of loading one.
core::Result<AppPtr> NewForCLI(const core::Context& ctx, SessionPtr session = nullptr,
                               std::optional<config::Config> cfg = std::nullopt);
// The terminal UI's App: the account store is read from the plaintext file
// only (a connection that finds none loaded reads secure storage).
core::Result<AppPtr> NewForTUI(const core::Context& ctx, SessionPtr session = nullptr,
                               std::optional<config::Config> cfg = std::nullopt);
core::Result<AppPtr> newAppWithDeps(const core::Context& ctx, std::optional<config::Config> cfg, bool withoutKeyring,
                                    appDeps deps, SessionPtr session = nullptr);

}  // namespace kov::app
