/*
 * Builds the App an interface runs on. Each dependency hook left unset is replaced by its real
 * implementation, so a caller can swap in only some of them. newAppWithDeps then sets logging from
 * the session, starts profiling, loads configuration and the account store, and creates the
 * printer and the registry. It stores these in a new App. The CLI and TUI entry points differ only
 * in whether the keyring is read.
 */
#include "app/app.hpp"

#include "adapter/factory.hpp"
#include "app/connection.hpp"
#include "nativeauth/nativeauth.hpp"
#include "authstore/auth_store.hpp"
#include "routing/routing.hpp"
#include "core/gofmt.hpp"
#include "hostname/hostname.hpp"
#include "logger/logger.hpp"
#include "output/format.hpp"
#include "util/profiling.hpp"

namespace kov::app {

// Works on a copy, so the receiver keeps its empty hooks. Only empty hooks get their default, and
// any a caller set stay.
nativeAuthProvider nativeAuthProvider::withDefaults() const {
  nativeAuthProvider p = *this;
  if (!p.getGHAuthTokenForHost) p.getGHAuthTokenForHost = &nativeauth::GetGHAuthTokenForHost;
  if (!p.getGlabAuthToken) p.getGlabAuthToken = &nativeauth::GetGlabAuthToken;
  if (!p.getGlabCurrentUser) p.getGlabCurrentUser = &nativeauth::GetGlabCurrentUser;
  if (!p.getTeaAuthToken) p.getTeaAuthToken = &nativeauth::GetTeaAuthToken;
  if (!p.getTeaAuthTokenForLogin) p.getTeaAuthTokenForLogin = &nativeauth::GetTeaAuthTokenForLogin;
  if (!p.getBitbucketTokenForHost) p.getBitbucketTokenForHost = &nativeauth::GetBitbucketTokenForHost;
  if (!p.getGHHosts) p.getGHHosts = &nativeauth::GetGHHosts;
  if (!p.getGlabHosts) p.getGlabHosts = &nativeauth::GetGlabHosts;
  if (!p.getTeaHosts) p.getTeaHosts = &nativeauth::GetTeaHosts;
  if (!p.getBitbucketHostsFromEnv) p.getBitbucketHostsFromEnv = &nativeauth::GetBitbucketHostsFromEnv;
  return p;
}

core::Result<Strings> nativeAuthProvider::knownHosts(platform::HostSource source) const {
  // Defaults are filled on every call, so a provider with unset hooks still answers.
  auto p = withDefaults();
  switch (source) {
    case platform::HostSource::GHHosts:
      return p.getGHHosts();
    case platform::HostSource::GlabHosts:
      return p.getGlabHosts();
    case platform::HostSource::TeaLogins:
      return p.getTeaHosts();
    case platform::HostSource::BitbucketVariables:
      return p.getBitbucketHostsFromEnv();
    // A platform with no host source gives an empty list, not an error.
    case platform::HostSource::None:
      break;
  }
  return Strings{};
}

appDeps appDeps::withDefaults() const {
  appDeps d = *this;
  if (!d.loadConfig) d.loadConfig = &config::Load;
  if (!d.loadAuth) d.loadAuth = &authstore::LoadAuth;
  if (!d.loadAuthWithoutKeyring) d.loadAuthWithoutKeyring = &authstore::LoadAuthWithoutKeyring;
  if (!d.detectCurrentRepository) d.detectCurrentRepository = &detect::DetectCurrentRepository;
  if (!d.parseRemotes) d.parseRemotes = &detect::ParseRemotesWithTimeout;
  if (!d.detectPlatform) {
    // Lambdas wrap defaults whose signature differs from the hook's, or that need extra arguments,
    // such as the Tea login lookup and the spinner's flag.
    d.detectPlatform = [](const detect::RemoteInfo& remote, const config::Config* cfg, core::Duration timeout) {
      return detect::DetectPlatformWithTimeout(remote, cfg, timeout);
    };
  }
  if (!d.detectCredentialHelper) d.detectCredentialHelper = &nativeauth::DetectCredentialHelper;
  if (!d.fillGitCredential) {
    d.fillGitCredential = [](const core::Context& ctx, const std::string& host, const std::string& protocol,
                             const std::string& user) { return gitcred::Fill(ctx, host, protocol, user); };
  }
  if (!d.newPlatformAdapter) {
    d.newPlatformAdapter = [](const models::PlatformType& platform, const std::string& host,
                              const std::string& apiBaseURL, const std::string& token, const std::string& user) {
      return adapter::NewHybridAdapter(platform, host, apiBaseURL, token, user, &nativeauth::TeaLoginForAccount);
    };
  }
  if (!d.validatePlatformCredential) d.validatePlatformCredential = &defaultValidatePlatformCredential;
  if (!d.resolveEnvironmentToken) d.resolveEnvironmentToken = &app::resolveEnvironmentToken;
  if (!d.resolvePlatformForHost) d.resolvePlatformForHost = &routing::ResolvePlatformForHostDeterministic;
  if (!d.resolveAPIBaseURL) d.resolveAPIBaseURL = &routing::ResolveAPIBaseURL;
  if (!d.normalizeHost) d.normalizeHost = &hostname::NormalizeHost;
  if (!d.newRegistry) d.newRegistry = &adapter::NewRegistry;
  if (!d.newPrinter) d.newPrinter = &output::NewPrinter;
  if (!d.newSpinner) {
    d.newSpinner = [](const std::string& text, std::shared_ptr<core::Writer> err) {
      return std::make_shared<progress::Spinner>(text, true, std::move(err));
    };
  }
  // The nested provider gets its own defaults, so its hooks are filled too.
  d.nativeAuth = d.nativeAuth.withDefaults();
  return d;
}

// A null session is replaced by a fresh one, so session_ is never null.
App::App(core::Context ctx, appDeps deps, SessionPtr session)
    : ctx_(std::move(ctx)), deps_(std::move(deps)), session_(session ? std::move(session) : std::make_shared<Session>()) {}

namespace {

logger::LogLevel levelOf(const Session& s) {
  // A set LogLevel wins over Verbose. A level that does not parse falls back to info and does not
  // fail.
  if (!s.LogLevel.empty()) return logger::ParseLevel(s.LogLevel).value_or(logger::LevelInfo);
  return s.Verbose ? logger::LevelDebug : logger::LevelInfo;
}

}  // namespace

core::Result<AppPtr> newAppWithDeps(const core::Context& ctx, std::optional<config::Config> cfg, bool withoutKeyring,
                                    appDeps deps, SessionPtr session) {
  // Defaults come first, since every step below calls through deps.
  deps = deps.withDefaults();
  if (!session) session = std::make_shared<Session>();
  const Session& s = *session;

  logger::LogLevel level = levelOf(s);
  // Log lines go to the --log-file file, else to standard error: never into
  // the results on standard output.
  std::shared_ptr<core::Writer> logOutput;
  if (!s.LogFile.empty()) {
    auto w = core::OpenAppend(s.LogFile, 0644);
    // A log file that cannot be opened fails start-up before any logging is set up.
    if (!w) return core::Errorf("failed to open log file: %w", w.err());
    logOutput = *w;
  }
  // The --log-format value wins. Otherwise the log follows the output format: with Output "json"
  // and no LogFormat the result is "json", and anything else gives "text".
  std::string format = !s.LogFormat.empty() ? s.LogFormat : s.Output == "json" ? "json" : "text";
  // Level, output and format are set before the first Info line, so that line already goes where
  // it should.
  logger::SetLevel(level);
  logger::SetOutput(logOutput);
  logger::SetFormat(format);
  logger::Info("Application initializing", "log_level", logger::LevelName(level));

  if (s.ProfileCPU || s.ProfileMem || s.ProfileBlock || s.ProfileTrace) {
    if (auto err = util::StartProfiling(s.ProfileCPU, s.ProfileMem, s.ProfileBlock, s.ProfileTrace)) {
      return core::Errorf("failed to start profiling: %w", err);
    }
  }

  // A configuration passed in is used as is, and the loader runs only when none was given.
  if (!cfg) {
    auto loaded = deps.loadConfig();
    if (!loaded) return core::Errorf("failed to load config: %w", loaded.err());
    cfg = std::move(*loaded);
  }
  logger::Info("Configuration loaded");

  auto auth = withoutKeyring ? deps.loadAuthWithoutKeyring() : deps.loadAuth();
  AuthPtr store;
  // A missing account store is only a warning, and store stays null. A load that succeeded but
  // gave no store is logged as "no account store".
  if (!auth || !*auth) {
    logger::Warn("Auth configuration not available or invalid", "error",
                 auth ? std::string("no account store") : auth.err().what());
  } else {
    store = *auth;
    logger::Info("Auth configuration loaded");
  }

  // The --output format, else the configuration's defaults.output.
  std::string outFormat = session->OutputFormat(&*cfg);
  // The printer is created after the configuration, because the format may come from its defaults.
  auto printer = deps.newPrinter(outFormat, session->Streams()->Out, session->UseColor(outFormat));

  auto registry = deps.newRegistry();
  logger::Info("Application initialized");

  // The App is built with the moved deps and session, then its loaded parts are assigned.
  auto a = std::make_shared<App>(ctx, std::move(deps), std::move(session));
  a->cfg_ = std::move(cfg);
  a->auth_ = std::move(store);
  a->registry_ = std::move(registry);
  a->printer_ = std::move(printer);
  return a;
}

core::Result<AppPtr> NewForCLI(const core::Context& ctx, SessionPtr session, std::optional<config::Config> cfg) {
  // The CLI loads the account store with the keyring.
  return newAppWithDeps(ctx, std::move(cfg), false, appDeps{}, std::move(session));
}

core::Result<AppPtr> NewForTUI(const core::Context& ctx, SessionPtr session, std::optional<config::Config> cfg) {
  // The TUI loads the account store without the keyring.
  return newAppWithDeps(ctx, std::move(cfg), true, appDeps{}, std::move(session));
}

}  // namespace kov::app
