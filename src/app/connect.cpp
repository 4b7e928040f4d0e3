// Connecting: which credential goes to the platform, and the adapter that
// carries it.
//
// Candidates, in the order they are tried:
//   config                the stored token of the selected (or active) account
//   native-selected       the platform tool's token for the selected account
//   git-selected          git's credential for the selected account
//   config-fallback-user  the stored token of each other user of the host
//   config-default        the host's default stored token
//   environment           the platform's token variables, then KOV_TOKEN
//   native                the platform tool's token
//   git                   git's credential for the host
// The first that the platform's current-user call accepts (and that belongs
// to the selected account where that is required) is taken. Sources are
// gathered one at a time, each only when every candidate before it failed:
// a valid stored or environment token asks no tool and no git helper.
// A token holding a control character is refused, naming its source, and
// the search ends there: it is never sent.
#include <optional>
#include <set>

#include "adapter/factory.hpp"
#include "app/app.hpp"
#include "app/connection.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "credhelper/external_credentials.hpp"
#include "logger/logger.hpp"
#include "platform/platform.hpp"
#include "routing/routing.hpp"

namespace kov::app {

namespace {

// Gitea and Forgejo: an account there is named by its tea login, which
// need not be the user name the API reports.
bool accountsAreToolLogins(const models::PlatformType& p) {
  const platform::Facts* row = platform::Find(p);
  return row && row->tokens == platform::TokenSource::TeaLogins;
}

// The API takes a user name and password from git together.
bool takesUserPassword(const models::PlatformType& p) {
  const platform::Facts* row = platform::Find(p);
  return row && row->basicAuthFromGit;
}

// Cancels a derived context when the scope ends.
struct CancelOnExit {
  core::Context ctx;
  ~CancelOnExit() { ctx.Cancel(); }
};

}  // namespace

std::string resolveEnvironmentToken(const models::PlatformType& platform, bool platformVariables) {
  std::vector<std::string> names;
  if (platformVariables) names = nativeauth::PlatformTokenVariables(platform.str());
  names.push_back("KOV_TOKEN");
  for (const auto& name : names) {
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return "";
}

bool isConfigAmbiguityError(const core::Error& err) {
  return err && core::Contains(err.what(), "multiple accounts are configured for ");
}

core::Result<nativeAuthProvider::Token> nativeAuthProvider::resolve(const models::PlatformType& platform,
                                                                    const std::string& host,
                                                                    const std::string& account) const {
  auto p = withDefaults();
  auto done = [](core::Result<std::string> t, const std::string& acct) -> core::Result<Token> {
    if (!t) return t.err();
    return Token{*t, acct};
  };
  const platform::Facts* row = platform::Find(platform);
  switch (row ? row->tokens : platform::TokenSource::None) {
    case platform::TokenSource::GHAuthToken:
      return done(p.getGHAuthTokenForHost(host, account), account);
    case platform::TokenSource::GlabAuthStatus: {
      if (account.empty()) return done(p.getGlabAuthToken(host), "");
      auto user = p.getGlabCurrentUser(host);
      if (!user) return user.err();
      if (*user != account) return core::NewError("selected account does not match current glab user");
      return done(p.getGlabAuthToken(host), account);
    }
    case platform::TokenSource::TeaLogins:
      if (account.empty()) return done(p.getTeaAuthToken(host), "");
      return done(p.getTeaAuthTokenForLogin(host, account), account);
    case platform::TokenSource::BitbucketVariables:
      return done(p.getBitbucketTokenForHost(host), account);
    case platform::TokenSource::None:
      break;
  }
  return core::Errorf("native authentication is unsupported for platform %s", platform);
}

std::pair<std::string, std::string> resolveGitCredentialCandidate(const core::Context& ctx,
                                                                  const models::PlatformType& platform,
                                                                  const std::string& host,
                                                                  const std::string& account, const appDeps* deps) {
  appDeps d = deps ? deps->withDefaults() : appDeps{}.withDefaults();
  auto helper = d.detectCredentialHelper();
  std::string helperName = helper ? helper->Name : "git credential helper";
  logger::Debug("Detected git credential helper", "name", helperName);

  CancelOnExit limited{ctx.WithTimeout(GitCredentialTimeout)};
  struct Attempt {
    const char* protocol;
    const char* trying;
    const char* failed;
    const char* empty;
  };
  static const Attempt attempts[] = {
      {"https", "Trying git credential helper with HTTPS protocol", "Git credential helper (HTTPS) failed",
       "Git credential helper (HTTPS) returned empty secret"},
      {"http", "Trying git credential helper with HTTP protocol", "Git credential helper (HTTP) failed",
       "Git credential helper (HTTP) returned empty secret"},
  };
  for (const auto& at : attempts) {
    logger::Debug(at.trying);
    auto cred = d.fillGitCredential(limited.ctx, host, at.protocol, account);
    std::string secret;
    if (!cred) {
      logger::Debug(at.failed, "error", cred.err());
    } else {
      secret = cred->Password;
      if (!secret.empty() && takesUserPassword(platform) && !cred->Username.empty()) {
        secret = cred->Username + ":" + cred->Password;
      }
    }
    if (secret.empty()) {
      logger::Debug(at.empty);
      continue;
    }
    std::string user = !account.empty() ? account : accountsAreToolLogins(platform) ? "" : cred->Username;
    logger::Debug("Using authentication credentials from git credential helper", "helper", helperName, "host", host,
                  "protocol", at.protocol);
    return {secret, user};
  }
  return {"", ""};
}

core::Result<std::string> defaultValidatePlatformCredential(const core::Context& ctx,
                                                            const models::PlatformType& platform,
                                                            const std::string& host, const std::string& apiBaseURL,
                                                            const std::string& token) {
  if (token.empty()) return core::NewError("empty credential");
  CancelOnExit limited{ctx.WithTimeout(CredentialValidationTimeout)};
  if (PublicHostOf(platform).empty()) {
    return core::Errorf("credential validation is unsupported for platform %s", platform);
  }
  auto rest = adapter::NewAdapter(platform, host, apiBaseURL, token);
  if (!rest) return rest.err();
  auto users = (*rest)->User();
  if (!users) return core::Errorf("credential validation is unsupported for platform %s", platform);
  auto me = users->Me(limited.ctx);
  if (!me) return me.err();
  return me->Login;
}

// --- App ---

void App::rememberSecret(const std::string& secret) { core::RememberSecret(secret); }

std::string App::redact(std::string text) const { return core::MaskSecrets(std::move(text)); }

core::Error App::Connect() {
  if (adapter_) return {};
  auto d = dependencies();
  if (host_.empty()) host_ = d.normalizeHost(session_->Host);
  if (platform_.empty() && !session_->Platform.empty()) platform_ = models::PlatformType(session_->Platform);
  if (host_.empty() || platform_.empty()) return core::NewError("host and platform are required to connect");
  return connectPlatform(session_->Account);
}

core::Error App::Reconnect() {
  adapter_.reset();
  return connectPlatform(session_->Account);
}

core::Error App::connectPlatform(const std::string& account) {
  auto d = dependencies();
  host_ = d.normalizeHost(host_);
  logger::Debug("Starting platform connection", "target_user", account);

  if (!auth_) {
    logger::Debug("No auth configuration loaded, attempting lazy auth load");
    auto loaded = d.loadAuth();
    if (loaded && *loaded) {
      auth_ = *loaded;
    } else {
      logger::Debug("Lazy auth load failed", "error", loaded ? std::string("no account store") : loaded.err().what());
    }
  }

  std::string targetUser = account;
  if (targetUser.empty() && !detectedRepo_.empty() && auth_) {
    logger::Debug("Looking for repo-specific auth", "repo", detectedRepo_);
    if (auto pin = auth_->GetRepoAuth(detectedRepo_)) {
      targetUser = pin->User;
      logger::Debug("Found repo-specific auth user", "user", targetUser);
    }
  }

  std::string configuredToken;
  if (auth_) {
    logger::Debug("Resolving configured token", "target_user", targetUser);
    auto configured = resolveConfiguredToken(targetUser);
    if (configured) {
      configuredToken = configured->token;
      targetUser = configured->user;
      rememberSecret(configuredToken);
      logger::Debug("Resolved configured token", "user", targetUser, "has_token", !configuredToken.empty());
    } else if (isConfigAmbiguityError(configured.err())) {
      logger::Debug("Continuing past configured-account ambiguity to validated fallback", "error", configured.err());
    } else {
      logger::Debug("Failed to resolve configured token", "error", redact(configured.err().what()));
      return configured.err();
    }
  }

  logger::Debug("Resolving validated authentication candidate", "platform", platform_, "target_user", targetUser);
  // An account named with --account is the only one connecting may use.
  auto validated = resolveValidatedCredential(targetUser, configuredToken, !account.empty());
  if (!validated) {
    logger::Debug("Failed to resolve validated authentication candidate", "error", redact(validated.err().what()));
    return validated.err();
  }
  if (validated->token.empty()) {
    logger::Debug("No authentication token found");
    return core::Errorf("not authenticated with %s. Use 'kov auth login --host %s' or ensure your git credentials are set up",
                        host_, host_);
  }

  logger::Debug("Creating platform adapter", "platform", platform_, "host", host_);
  std::string apiBase = d.resolveAPIBaseURL(cfgPtr(), platform_.str(), host_);
  auto created = d.newPlatformAdapter(platform_, host_, apiBase, validated->token, validated->user);
  if (!created || !*created) {
    core::Error cause = created ? core::NewError("no adapter") : created.err();
    logger::Debug("Failed to create platform adapter", "error", redact(cause.what()));
    return core::Errorf("failed to create adapter for %s (%s): %w", host_, platform_, cause);
  }
  logger::Debug("Platform adapter created successfully", "platform", platform_, "host", host_);
  adapter_ = *created;
  registry_.Register(host_, adapter_);
  registry_.SetDefault(host_);
  logger::Debug("Platform connection completed successfully");
  return {};
}

core::Result<App::ConfiguredToken> App::resolveConfiguredToken(const std::string& user) const {
  if (!auth_) return core::NewError("no auth configuration available");
  if (!user.empty()) {
    auto tok = auth_->GetTokenForUser(host_, user);
    if (!tok.value.empty()) {
      logger::Debug("Using authentication token from config", "host", host_, "user", user);
      return ConfiguredToken{tok.value, user};
    }
    logger::Debug("Requested account is not configured locally; continuing to external auth fallbacks", "host", host_,
                  "user", user);
    return ConfiguredToken{"", user};
  }
  if (auto active = auth_->GetActiveAccount(host_); active.found && !active.value.empty()) {
    auto tok = auth_->GetTokenForUser(host_, active.value);
    if (!tok.value.empty()) {
      logger::Debug("Using active account from config", "host", host_, "user", active.value);
      return ConfiguredToken{tok.value, active.value};
    }
  }
  if (auto def = auth_->GetToken(host_); !def.value.empty()) {
    logger::Debug("Using default authentication token from config", "host", host_);
    return ConfiguredToken{def.value, ""};
  }
  auto users = auth_->ListUsersForHost(host_);
  if (users.size() == 1) {
    auto tok = auth_->GetTokenForUser(host_, users[0]);
    if (!tok.value.empty()) {
      logger::Debug("Using authentication token from config", "host", host_, "user", users[0]);
      return ConfiguredToken{tok.value, users[0]};
    }
  } else if (users.size() > 1) {
    return core::Errorf("multiple accounts are configured for %s. Use --account to choose one: %s", host_,
                        core::Join(users, ", "));
  }
  return ConfiguredToken{};
}

bool App::hostNamedForPlatform(const models::PlatformType& platform) const {
  auto d = dependencies();
  return routing::HostNamedForPlatform(
      {.auth = auth_.get(), .cfg = cfgPtr(),
       .knownHosts = [&d](platform::HostSource source) { return d.nativeAuth.knownHosts(source); }},
      d.normalizeHost(host_), platform);
}

namespace {

// Where a candidate came from, in words for a refusal.
std::string describeSource(const std::string& source, const std::string& account, const std::string& host,
                           const models::PlatformType& platform, const std::string& token) {
  if (source == "config" || source == "config-fallback-user" || source == "config-default") {
    if (account.empty()) return core::Sprintf("the account store (%s)", host);
    return core::Sprintf("the account store (account %s on %s)", account, host);
  }
  if (source == "git" || source == "git-selected") return "git's credential helper";
  // The environment or the platform's tool.
  return credhelper::ExternalTokenSource(platform, host, token);
}

}  // namespace

core::Error App::searchCandidates(const std::string& account, const std::string& configuredToken, bool exclusive,
                                  const std::function<bool(const authCandidate&)>& take) {
  auto d = dependencies();
  std::set<std::string> seen;
  bool done = false;
  core::Error refused;
  // Whether the host was named for the platform: asked once, when the
  // first source that depends on it is gathered.
  std::optional<bool> namedHost;
  auto named = [&] {
    if (!namedHost) namedHost = hostNamedForPlatform(platform_);
    return *namedHost;
  };
  // exclusive: a credential known to be someone else's is left out, and one
  // of unknown owner is taken only when it logs in as the account.
  auto add = [&](const std::string& secret, const std::string& acct, const char* source, bool strict,
                 bool ownerUnknown = false) {
    if (done || secret.empty()) return;
    rememberSecret(secret);
    if (exclusive && !acct.empty() && !core::EqualFold(acct, account)) return;
    if (!seen.insert(secret + '\0' + acct).second) return;
    if (core::HasControlCharacter(secret)) {
      std::string from = describeSource(source, acct, host_, platform_, secret);
      logger::Debug("Authentication candidate refused: it contains a control character", "platform", platform_,
                    "host", host_, "source", source);
      refused = core::Errorf("refusing the token from %s: it contains a control character", from);
      done = true;
      return;
    }
    done = take(authCandidate{secret, acct, source, strict || exclusive,
                              exclusive && (acct.empty() || ownerUnknown)});
  };

  // The stored token of an account that is not stored under its name comes
  // from the host's entry without a user: whose it is, only the login tells.
  bool storedUnderName = false;
  if (auth_ && exclusive) {
    for (const auto& u : auth_->ListUsersForHost(host_)) storedUnderName = storedUnderName || u == account;
  }
  add(configuredToken, account, "config", !account.empty(), !storedUnderName);

  // Tool-held and environment tokens of a platform go only to hosts the
  // user named for it.
  auto native = [&](const std::string& acct, const char* unavailable, const char* source, bool strict) {
    if (done) return;
    if (!named()) {
      logger::Debug(unavailable, "platform", platform_, "account", acct, "error",
                    core::Sprintf("%s is not a known %s host", host_, platform_));
      return;
    }
    auto tok = d.nativeAuth.resolve(platform_, host_, acct);
    if (!tok) {
      if (acct.empty()) {
        logger::Debug(unavailable, "platform", platform_, "error", redact(tok.err().what()));
      } else {
        logger::Debug(unavailable, "platform", platform_, "account", acct, "error", redact(tok.err().what()));
      }
      return;
    }
    add(tok->token, tok->account, source, strict);
  };
  auto git = [&](const std::string& acct, const char* source, bool strict) {
    if (done) return;
    auto [secret, user] = resolveGitCredentialCandidate(ctx_, platform_, host_, acct, &d);
    add(secret, user, source, strict);
  };

  if (!account.empty()) {
    native(account, "Selected-account native authentication candidate unavailable", "native-selected", true);
    git(account, "git-selected", true);
  }

  if (auth_) {
    for (const auto& user : auth_->ListUsersForHost(host_)) {
      if (user.empty() || core::EqualFold(user, account)) continue;
      add(auth_->GetTokenForUser(host_, user).value, user, "config-fallback-user", false);
    }
    if (!done) {
      auto def = auth_->GetToken(host_);
      std::string defaultOwner;
      if (exclusive) {
        auto hosts = auth_->ListHosts();
        if (auto it = hosts.find(host_); it != hosts.end()) defaultOwner = it->second.User;
      }
      if (!exclusive || defaultOwner.empty() || core::EqualFold(defaultOwner, account)) {
        add(def.value, "", "config-default", false);
      }
    }
  }

  // A platform without token variables of its own takes KOV_TOKEN alone
  // either way: whether the host was named (which may ask a tool) does not
  // matter to it.
  if (!done) {
    bool platformVariables = !nativeauth::PlatformTokenVariables(platform_.str()).empty() && named();
    add(d.resolveEnvironmentToken(platform_, platformVariables), "", "environment", false);
  }
  native("", "Native authentication candidate unavailable", "native", false);
  git("", "git", false);
  return refused;
}

std::vector<authCandidate> App::gatherCandidates(const std::string& account, const std::string& configuredToken,
                                                 bool exclusive) {
  std::vector<authCandidate> out;
  // A refused token ends the list where it stood.
  (void)searchCandidates(account, configuredToken, exclusive, [&](const authCandidate& c) {
    out.push_back(c);
    return false;
  });
  return out;
}

core::Result<App::ValidatedCredential> App::resolveValidatedCredential(const std::string& account,
                                                                       const std::string& configuredToken,
                                                                       bool exclusive) {
  auto d = dependencies();
  std::string apiBase = d.resolveAPIBaseURL(cfgPtr(), platform_.str(), host_);
  std::optional<ValidatedCredential> taken;
  auto err = searchCandidates(account, configuredToken, exclusive, [&](const authCandidate& c) {
    auto login = d.validatePlatformCredential(ctx_, platform_, host_, apiBase, c.secret);
    if (!login) {
      logger::Debug("Authentication candidate validation failed", "platform", platform_, "host", host_, "source",
                    c.source, "account", c.account, "error", redact(login.err().what()));
      // The App's context ended (the user stopped the action): no other
      // candidate is tried.
      return ctx_.Done();
    }
    bool compare = c.loginMustMatch || !accountsAreToolLogins(platform_);
    if (c.strict && !account.empty() && compare && !core::EqualFold(*login, account)) {
      logger::Debug("Validated candidate does not match selected account; continuing fallback", "platform", platform_,
                    "selected_account", account, "actual_user", *login, "source", c.source);
      return false;
    }
    std::string user = !c.account.empty() ? c.account : accountsAreToolLogins(platform_) ? "" : *login;
    logger::Debug("Using validated authentication candidate", "platform", platform_, "host", host_, "source", c.source,
                  "account", user, "actual_user", *login);
    taken = ValidatedCredential{c.secret, user};
    return true;
  });
  if (taken) return *taken;
  // A connection stopped from outside ends with that reason, not as one
  // that found no credential.
  if (auto stop = ctx_.Err()) return stop;
  if (err) return err;
  return ValidatedCredential{"", account};
}

}  // namespace kov::app
