#include "credhelper/git_credential_helper.hpp"

#include <unistd.h>

#include <cerrno>

#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "errors/kov_error.hpp"
#include "credhelper/external_credentials.hpp"
#include "credhelper/git_setup.hpp"
#include "hostname/hostname.hpp"
#include "logger/logger.hpp"

namespace kov::credhelper {

namespace {

// The longest request line read (git's lines are far shorter).
constexpr std::size_t kMaxRequestLine = 64 * 1024;

bool hasLineBreakOrNUL(std::string_view v) { return v.find_first_of(std::string_view("\r\n\0", 3)) != v.npos; }

// Whether host is a host name as git sends it, with an optional port: its
// own canonical form, with no user part, path, blank or control character.
bool isPlainHost(const std::string& host) {
  if (host.empty() || hostname::NormalizeHost(host) != host) return false;
  for (unsigned char c : host) {
    if (c <= 0x20 || c == 0x7f || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#') return false;
  }
  return true;
}

// Only HTTPS and HTTP requests are served; the rest of what git may ask
// for (smtp, cert, ...) is not the program's.
bool isServedProtocol(const std::string& protocol) { return protocol == "https" || protocol == "http"; }

// Whether an account may be sent over the request's protocol: HTTP only
// for an account stored for HTTP.
bool protocolFits(const std::string& requestProtocol, const authstore::HostAuth& account) {
  if (requestProtocol == "https") return true;
  return requestProtocol == "http" && account.Protocol == "http";
}

core::Error noCredentials(const std::string& host) {
  return errors::New(errors::ErrorTypeAuth, "no kov credentials configured for " + host)
      ->WithSuggestion("Run 'kov auth login' to authenticate");
}

struct StoredAnswer {
  std::string user;
  authstore::HostAuth account;
};

std::optional<StoredAnswer> accountWithToken(const authstore::AuthConfig& store, const std::string& host,
                                             const std::string& user) {
  auto a = store.GetAuthForUser(host, user);
  if (!a || a->Token.empty()) return std::nullopt;
  return StoredAnswer{user, *a};
}

bool hostHasPin(const authstore::AuthConfig& store, const std::string& host) {
  for (const auto& [key, pin] : store.ListRepoToAuth()) {
    if (hostname::SameHost(pin.Host, host) && !pin.User.empty()) return true;
  }
  return false;
}

// The request with its host as the account store spells it (git may send
// "GitHub.COM" or "github.com." for the store's "github.com"): host names are
// read as DNS reads them; the port still counts.
GitCredentialRequest withStoredHost(const authstore::AuthConfig& store, const GitCredentialRequest& req) {
  GitCredentialRequest out = req;
  out.Host = store.StoredHostFor(req.Host);
  return out;
}

// Steps 1 to 5: the account store alone.
core::Result<std::optional<StoredAnswer>> storedCredential(const authstore::AuthConfig& store,
                                                           const GitCredentialRequest& req, const Deps& deps) {
  const std::string& host = req.Host;
  // A request that names its user (a remote address with "user@", or
  // credential.username) is answered with that user's account only:
  // another account's token must never go out under that name.
  if (!req.Username.empty()) {
    auto a = accountWithToken(store, host, req.Username);
    if (a && a->account.User != req.Username) return std::optional<StoredAnswer>{};  // a host's entry without a user
    return a;
  }
  auto users = store.ListUsersForHost(host);
  // The pin decides only between several accounts; asking git for the
  // working copy's remote costs a child process, so it is done only then.
  if (users.size() > 1 && hostHasPin(store, host)) {
    if (auto key = currentRepositoryKey(deps)) {
      if (auto pin = store.GetRepoAuth(*key); pin && hostname::SameHost(pin->Host, host) && !pin->User.empty()) {
        if (auto a = accountWithToken(store, host, pin->User)) return a;
      }
    }
  }
  if (auto active = store.GetActiveAccount(host); active.found && !active.value.empty()) {
    if (auto a = accountWithToken(store, host, active.value)) return a;
  }
  if (users.size() == 1) {
    if (auto a = accountWithToken(store, host, users.front())) return a;
  } else if (users.size() > 1) {
    return core::Error(errors::ErrMultipleAccounts(host));
  }
  if (auto a = store.GetAuthForUser(host, ""); a && !a->Token.empty()) {
    return std::optional<StoredAnswer>(StoredAnswer{a->User, *a});
  }
  return std::optional<StoredAnswer>{};
}

// The platform whose outside credentials may go to the request's host, and
// the spelling of the host that names it: as sent, else as DNS reads it
// ("GitHub.COM." is github.com).
std::pair<models::PlatformType, std::string> externalPlatformOf(const authstore::AuthConfig& store,
                                                                const std::string& host, const Deps& deps) {
  auto platform = externalCredentialPlatform(&store, host, deps.lookups);
  if (platform != models::PlatformUnknown) return {platform, host};
  std::string dns = hostname::DNSForm(host);
  if (dns.empty() || dns == host) return {platform, host};
  return {externalCredentialPlatform(&store, dns, deps.lookups), dns};
}

// Step 6: what the platform's tool or the environment holds, for a host the
// user named for that platform, whatever the request's user is called.
core::Result<gitcred::Credential> externalCredential(const authstore::AuthConfig& store,
                                                     const GitCredentialRequest& req, const Deps& deps) {
  auto [platform, host] = externalPlatformOf(store, req.Host, deps);
  if (platform == models::PlatformUnknown) return noCredentials(req.Host);
  std::string user = req.Username;
  if (!user.empty()) {
    // Outside credentials belong to whoever the platform's tool is logged
    // in as; they answer a named user only when that is the same user.
    if (detectExternalUserForHost(platform, host, deps.lookups) != user) return noCredentials(host);
  }
  if (user.empty()) user = store.GetActiveAccount(host).value;
  if (user.empty()) user = detectExternalUserForHost(platform, host, deps.lookups);
  auto token = servedExternalToken(platform, host, user, deps.lookups);
  if (!token || token->empty()) return noCredentials(host);
  return gitcred::Credential{user, *token};
}

// A token that would write further lines into git's answer (or a header
// into a request): refused, naming where it came from.
core::Error controlCharacterRefusal(const std::string& source) {
  return core::Errorf("refusing the token from %s: it contains a control character", source);
}

// A request git may be answered for at all.
bool isServable(const GitCredentialRequest& req) { return isPlainHost(req.Host) && isServedProtocol(req.Protocol); }

}  // namespace

core::Result<bool> FdLineSource::operator()(std::string& line) {
  while (true) {
    auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      line.assign(buf_, 0, nl);
      buf_.erase(0, nl + 1);
      return true;
    }
    if (eof_) {
      if (buf_.empty()) return false;
      line = std::move(buf_);
      buf_.clear();
      return true;
    }
    char chunk[4096];
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::NewError("read error");
    if (n == 0) {
      eof_ = true;
    } else {
      buf_.append(chunk, std::size_t(n));
    }
  }
}

core::Result<GitCredentialRequest> parseGitCredentialRequest(const LineSource& input) {
  GitCredentialRequest req;
  std::string line;
  while (true) {
    auto more = input(line);
    if (!more) return core::Errorf("failed to read git credential request: %w", more.err());
    if (!*more) break;
    if (line.size() > kMaxRequestLine) {
      return core::Errorf("failed to read git credential request: %w", core::NewError("token too long"));
    }
    std::string_view l = core::TrimSpace(line);
    auto eq = l.find('=');
    if (l.empty() || eq == l.npos) continue;
    std::string_view key = core::TrimSpace(l.substr(0, eq));
    std::string_view value = core::TrimSpace(l.substr(eq + 1));
    std::string* field = key == "protocol"   ? &req.Protocol
                         : key == "host"     ? &req.Host
                         : key == "path"     ? &req.Path
                         : key == "url"      ? &req.URL
                         : key == "username" ? &req.Username
                         : key == "password" ? &req.Password
                                             : nullptr;
    if (!field) continue;
    // A line break inside a value would let it write further attributes
    // into an answer or a stored record.
    if (hasLineBreakOrNUL(value)) {
      return core::Errorf("invalid git credential request: %s must not contain a line break or NUL", key);
    }
    *field = value;
  }
  if (req.Host.empty()) return core::Error(errors::ErrRequired("host"));
  if (req.Protocol.empty()) req.Protocol = "https";
  return req;
}

core::Result<std::optional<gitcred::Credential>> resolveGitCredential(const authstore::AuthConfig& store,
                                                                      const GitCredentialRequest& req,
                                                                      const Deps& deps) {
  if (!isServable(req)) {
    logger::Debug("git credential request not served", "protocol", req.Protocol, "host", req.Host);
    return std::optional<gitcred::Credential>{};
  }
  auto stored = storedCredential(store, withStoredHost(store, req), deps);
  if (!stored) return stored.err();
  if (*stored) {
    const StoredAnswer& a = **stored;
    if (!protocolFits(req.Protocol, a.account)) {
      logger::Debug("stored account is not for this protocol", "protocol", req.Protocol, "host", req.Host);
      return std::optional<gitcred::Credential>{};
    }
    if (core::HasControlCharacter(a.account.Token)) {
      std::string from = a.user.empty() ? core::Sprintf("the account store (%s)", req.Host)
                                        : core::Sprintf("the account store (account %s on %s)", a.user, req.Host);
      return controlCharacterRefusal(from);
    }
    return std::optional<gitcred::Credential>(gitcred::Credential{a.user, a.account.Token});
  }
  if (req.Protocol != "https") return std::optional<gitcred::Credential>{};
  auto ext = externalCredential(store, withStoredHost(store, req), deps);
  if (!ext) return ext.err();
  if (core::HasControlCharacter(ext->Password)) {
    auto [platform, host] = externalPlatformOf(store, store.StoredHostFor(req.Host), deps);
    return controlCharacterRefusal(ExternalTokenSource(platform, host, ext->Password));
  }
  return std::optional<gitcred::Credential>(*ext);
}

std::optional<WorkingCopyRepository> currentWorkingCopy(const Deps& deps) {
  auto cur = deps.detectCurrentRepository();
  if (!cur || cur->Owner.empty() || cur->Repo.empty()) return std::nullopt;
  return WorkingCopyRepository{cur->Owner + "/" + cur->Repo, hostname::NormalizeHost(cur->Host)};
}

std::optional<std::string> currentRepositoryKey(const Deps& deps) {
  if (auto wc = currentWorkingCopy(deps)) return wc->Key;
  return std::nullopt;
}

core::Error storeGitCredential(const GitCredentialRequest* req, const Deps& deps) {
  if (!req) return core::Error(errors::ErrRequired("credential request"));
  if (req->Username.empty() || req->Password.empty()) return {};
  if (!isServable(*req)) {
    logger::Debug("git credential not stored", "protocol", req->Protocol, "host", req->Host);
    return {};
  }
  const std::string& user = req->Username;
  // Asked before the lock is taken: it runs git.
  auto wc = currentWorkingCopy(deps);

  // git runs the helpers of several fetches side by side: the load, the
  // change and the save happen under the account store's lock, so that
  // each store builds on the one before (two new accounts of one host must
  // not both become its default entry).
  auto lock = authstore::LockAuthStore();
  if (!lock) return core::Errorf("failed to lock auth config: %w", lock.err());
  auto loaded = authstore::LoadAuth();
  if (!loaded) return core::Errorf("failed to load auth config: %w", loaded.err());
  authstore::AuthConfig& store = **loaded;
  const auto before = store.data();
  // The host as the store spells it: a credential for "GitHub.COM" joins
  // the accounts of the stored "github.com".
  const std::string host = store.StoredHostFor(req->Host);

  // The sync hands git a "user:password" token split in two; git then
  // stores the password part here. The whole token stays as it is.
  bool sameAsStored = false;
  if (auto cur = store.GetAuthForUser(host, user); cur && cur->Token != req->Password) {
    if (normalizeGitCredential(cur->User, cur->Token) == std::pair<std::string, std::string>{user, req->Password}) {
      // The host's own entry without a user: its token named the user,
      // and there is nothing else to record.
      if (cur->User.empty()) return {};
      sameAsStored = true;
    }
  }
  if (sameAsStored) {
    // Nothing to change in the token.
  } else if (!store.RefreshToken(host, user, req->Password)) {
    store.SetToken(host, req->Password, user, store.GetPlatformForHost(host).value,
                   req->Protocol == "http" ? "http" : "");
  }
  // The pin is for the working copy's repository on its own host only: a
  // credential for another host says nothing about this repository.
  if (wc && hostname::SameHost(wc->Host, host)) {
    store.SetRepoAuth(wc->Key, authstore::RepoAuth{host, user, "kov-file"});
  }
  if (auto err = store.SetActiveAccount(host, user)) return core::Errorf("failed to set active account: %w", err);
  // git hands back what it just used on every fetch and push: most stores
  // change nothing and need no write.
  if (store.data() == before) return {};
  if (auto err = store.saveLocked(false)) return core::Errorf("failed to save auth config: %w", err);
  return {};
}

core::Error ExecuteGitCredentialHelper(const std::string& operation, const LineSource& input, core::Writer& output,
                                       const Deps& deps) {
  std::string op = operation;
  std::optional<GitCredentialRequest> req;
  auto read = [&]() -> core::Error {
    if (req) return {};
    auto r = parseGitCredentialRequest(input);
    if (!r) return r.err();
    req = std::move(*r);
    return {};
  };
  if (op.empty()) {
    if (auto err = read()) return err;
    op = req->Password.empty() ? "get" : "store";
  }

  if (op == "get") {
    if (auto err = read()) return err;
    // A request that cannot be answered costs no load (and no passphrase).
    if (!isServable(*req)) {
      logger::Debug("git credential request not served", "protocol", req->Protocol, "host", req->Host);
      return {};
    }
    // Only read, never saved: the system keychain is opened only when no
    // plaintext account file answers.
    auto store = authstore::LoadAuthForLookup();
    if (!store) {
      // The program that asked holds the accounts itself and reports its
      // own trouble with them.
      if (gitcred::StartedForKOV()) {
        logger::Debug("git credential request for the program itself not served", "error", store.err());
        return {};
      }
      return core::Errorf("failed to load auth config: %w", store.err());
    }
    auto cred = resolveGitCredential(**store, *req, deps);
    if (!cred) {
      if (core::Contains(cred.err().what(), "no kov credentials configured")) return {};
      return cred.err();
    }
    if (!*cred) return {};
    const gitcred::Credential& c = **cred;
    if (core::HasControlCharacter(c.Username) || core::HasControlCharacter(c.Password)) {
      logger::Debug("git credential not answered: a value holds a control character", "host", req->Host);
      return {};
    }
    if (auto err = output.Write(core::Sprintf("username=%s\npassword=%s\n", c.Username, c.Password))) {
      return core::Errorf("failed to write git credential response: %w", err);
    }
    return {};
  }
  if (op == "erase") return {};
  if (op == "store") {
    if (auto err = read()) return err;
    // The program's own sync hands git what the account store already
    // holds, chosen on purpose (a pin, a sync of one account): recording it
    // here again would make it the host's active account.
    if (gitcred::StartedForKOV()) {
      logger::Debug("git credential from the program itself not stored", "host", req->Host);
      return {};
    }
    return storeGitCredential(&*req, deps);
  }
  return core::Error(errors::ErrNotSupported("git credential operation " + op));
}

}  // namespace kov::credhelper
