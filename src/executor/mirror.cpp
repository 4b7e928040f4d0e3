// Push-mirror executors: list, add, remove and synchronise the mirrors a
// platform pushes a repository to. Only some repository services offer
// them (service::AsRepoMirrorService).
#include <algorithm>
#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <utf8proc.h>

#include "config/validate.hpp"
#include "core/gofmt.hpp"
#include "core/secrets.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "core/utf8.hpp"
#include "executor/mirror.hpp"
#include "executor/perform.hpp"
#include "executor/internal.hpp"
#include "logger/logger.hpp"
#include "url/url.hpp"

namespace kov::executor {

namespace {

constexpr const char* kDefaultInterval = "8h0m0s";

struct target {
  std::string owner, repo;
  std::shared_ptr<service::RepoMirrorService> mirrors;
};

// Owner and repository (the App's when empty), checked, and the mirror
// service of the connected adapter.
Result<target> resolveTarget(App& a, const std::string& ownerIn, const std::string& repoIn) {
  auto [appOwner, appRepo] = a.GetOwnerRepo();
  target t{ownerIn.empty() ? appOwner : ownerIn, repoIn.empty() ? appRepo : repoIn, nullptr};
  if (t.owner.empty() || t.repo.empty()) return Error(RequiredError("owner and repo are required", "owner/repo"));
  if (auto err = config::ValidateRepoInfo(t.owner, t.repo, a.GetHost(), a.GetPlatform().str())) {
    return Error(errors::WrapError(err, "repo mirror"));
  }
  auto adapter = a.GetAdapter();
  if (adapter) t.mirrors = service::AsRepoMirrorService(adapter->Repo());
  if (!t.mirrors) {
    return Error(errors::ErrNotSupported(core::Sprintf("repo mirror on %s", a.GetPlatform().DisplayName())));
  }
  return t;
}

Error invalid(const std::string& message, const std::string& field) { return RequiredError(message, field); }

bool isUnicodeDigit(char32_t r) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(r)) == UTF8PROC_CATEGORY_ND;
}

// A duration of whole numbers with the units h, m, s and ms ("0" alone
// needs none); false when it is no such text or overflows.
bool parseInterval(const std::string& s, std::int64_t& ns) {
  if (s == "0") {
    ns = 0;
    return true;
  }
  if (s.empty()) return false;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t total = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t start = i;
    std::int64_t n = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (n > (kMax - (s[i] - '0')) / 10) return false;
      n = n * 10 + (s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    std::size_t ustart = i;
    while (i < s.size() && !(s[i] >= '0' && s[i] <= '9')) ++i;
    std::string unit = s.substr(ustart, i - ustart);
    std::int64_t scale = unit == "h"    ? 3600'000'000'000LL
                         : unit == "m"  ? 60'000'000'000LL
                         : unit == "s"  ? 1'000'000'000LL
                         : unit == "ms" ? 1'000'000LL
                                        : 0;
    if (scale == 0) return false;
    if (n > kMax / scale) return false;
    std::int64_t part = n * scale;
    if (total > kMax - part) return false;
    total += part;
  }
  ns = total;
  return true;
}

// A host as the account store keys it: the host name of a URL, else the
// text without a leading "https://" or "http://", up to a "/" or ":".
std::string normalizeMirrorHost(const std::string& raw) {
  std::string s(core::TrimSpace(raw));
  if (auto u = url::Parse(s); u && !u->Hostname().empty()) return u->Hostname();
  if (s.starts_with("https://")) s.erase(0, 8);
  if (s.starts_with("http://")) s.erase(0, 7);
  if (auto cut = s.find_first_of("/:"); cut != std::string::npos) s.resize(cut);
  return s;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A letter, mark or decimal digit of any script: what the labels of an
// internationalised host name are made of.
bool nameCharacter(char32_t r) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

// A host name as written in an address: letters, digits, ".", "-" and "_",
// and the letters, marks and digits of other scripts for an
// internationalised name; not starting with "-", which ssh would take for an
// option. No escapes, blanks, controls, other punctuation (such as the
// ideographic full stop, a dot to some programs) or symbols: what git
// contacts is then exactly the host kov reads.
bool plainHost(std::string_view host) {
  if (host.empty() || host.front() == '-') return false;
  for (std::size_t i = 0; i < host.size();) {
    auto r = core::DecodeRune(host, i);
    bool ok = r.rune < 0x80 ? isAlnum(char(r.rune)) || r.rune == '.' || r.rune == '-' || r.rune == '_'
                            : r.size > 1 && nameCharacter(r.rune);
    if (!ok) return false;
    i += r.size;
  }
  return true;
}

// A URL's host as written, with an optional ":port": a plain host name or
// an IPv6 literal in brackets.
bool plainHostPort(std::string_view hp) {
  std::string_view host = hp, port;
  if (hp.starts_with('[')) {
    auto close = hp.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    for (char c : hp.substr(1, close - 1)) {
      if (!(isAlnum(c) || c == ':' || c == '.')) return false;
    }
    std::string_view rest = hp.substr(close + 1);
    if (rest.empty()) return true;
    if (rest[0] != ':') return false;
    port = rest.substr(1);
  } else {
    if (auto colon = hp.find(':'); colon != std::string_view::npos) {
      host = hp.substr(0, colon);
      port = hp.substr(colon + 1);
    }
    if (!plainHost(host)) return false;
  }
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An IPv6 address as written between the brackets of "[addr]:path".
bool ipv6Address(std::string_view text) {
  in6_addr addr{};
  return inet_pton(AF_INET6, std::string(text).c_str(), &addr) == 1;
}

bool isMirrorScheme(std::string_view scheme) {
  for (std::string_view s : {"https", "http", "ssh", "git", "git+ssh", "ssh+git"}) {
    if (scheme == s) return true;
  }
  return false;
}

// Names that stay a scheme before a ":" even without "//": the schemes git
// pushes over (a URL missing its "//"), the transports git runs without a
// host (local files, commands, descriptors) and the schemes a browser runs
// or reads inline, which no mirror address needs.
bool schemeName(std::string_view name) {
  std::string lower = core::ToLower(name);
  if (isMirrorScheme(lower)) return true;
  for (std::string_view s : {"file", "ext", "fd", "rsync", "javascript", "vbscript", "data"}) {
    if (lower == s) return true;
  }
  return false;
}

// The length of a URL scheme at the start of s followed by ":" (0 when
// there is none): a letter, then letters, digits, "+", "-" and ".".
std::size_t schemeLength(std::string_view s) {
  if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return 0;
  std::size_t i = 1;
  while (i < s.size() && (isAlnum(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) i++;
  return i < s.size() && s[i] == ':' ? i : 0;
}

// Whether text that starts with a scheme-like word and ":" is git's short
// form "host:path" (as git reads it: no "//" after the colon, which makes a
// URL, and no second colon, which names a transport program as in
// "ext::command"), with a host name that is no scheme of its own.
bool shortFormHost(std::string_view s, std::size_t n) {
  std::string_view rest = s.substr(n + 1);
  return !rest.starts_with("//") && !rest.starts_with(':') && !schemeName(s.substr(0, n)) &&
         plainHost(s.substr(0, n));
}

// Whether text holds a control character: C0, DEL or C1.
bool hasControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto r = core::DecodeRune(text, i);
    if (r.rune < 0x80 ? core::IsASCIIControl(static_cast<unsigned char>(r.rune)) : core::IsC1Control(r.rune)) {
      return true;
    }
    i += r.size ? r.size : 1;
  }
  return false;
}

// Text with its "%XX" escapes decoded as git decodes an address with a
// scheme before it reads its host (an escape that is none stays as it is).
std::string gitDecoded(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The end of the host part as git finds it in "[user@]host..." (the text
// after "scheme://", or the whole of a short form): past the "]" of the
// first "@[" anywhere in the text (or of a leading "["), else its start.
// The host part ends at the first separator ("/", or ":" in the short form)
// from there.
std::size_t gitHostEnd(std::string_view text) {
  auto at = text.find("@[");
  std::size_t open = at != std::string_view::npos ? at + 1 : text.starts_with('[') ? 0 : std::string_view::npos;
  if (open == std::string_view::npos) return 0;
  auto close = text.find(']', open);
  return close == std::string_view::npos ? 0 : close + 1;
}

// The text after the last "@": the host (and port) ssh reads in "user@host".
std::string_view afterLastAt(std::string_view text) {
  auto at = text.rfind('@');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// The text as core::Quote writes it, without the quotes around it.
std::string quotedInner(std::string_view text) {
  std::string q = core::Quote(text);
  return q.substr(1, q.size() - 2);
}

// Remembers a secret as typed and as a refusal quotes it (core::Quote).
void rememberQuoted(std::string_view secret) {
  core::RememberSecret(secret);
  core::RememberSecret(quotedInner(secret));
}

void rememberPassword(std::string_view password) {
  core::RememberAddressSecret(password);
  rememberQuoted(password);
}

// Remembers the password typed in a "scheme://user:password@host/..."
// address (whatever it holds: a blank or a quote ends an address in running
// text before its "@"), so that no line that quotes the address shows it.
void rememberTypedPassword(std::string_view text) {
  auto scheme = text.find("://");
  if (scheme == std::string_view::npos) return;
  std::string_view authority = text.substr(scheme + 3);
  authority = authority.substr(0, authority.find('/'));
  auto at = authority.rfind('@');
  if (at == std::string_view::npos) return;
  std::string_view userinfo = authority.substr(0, at);
  auto colon = userinfo.find(':');
  if (colon == std::string_view::npos || colon + 1 == userinfo.size()) return;
  rememberPassword(userinfo.substr(colon + 1));
}

// The password of an address kov refuses: everything from the first ":"
// after the scheme's "//" (without a scheme, the first ":" of the text: a
// user of git's short form) to the last "@", whatever it holds ("/", "#",
// "?", blanks, line breaks). A ":" inside an IPv6 address's brackets
// ("[::1]:x@[::2]:r.git") separates no password. Empty when the address
// holds no "@" or no such ":" before it.
std::string_view refusedPassword(std::string_view text) {
  if (auto scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  auto at = text.rfind('@');
  if (at == std::string_view::npos) return {};
  std::size_t colon = std::string_view::npos;
  bool bracketed = false;
  for (std::size_t i = 0; i < at && colon == std::string_view::npos; ++i) {
    if (text[i] == '[') bracketed = true;
    if (text[i] == ']') bracketed = false;
    if (text[i] == ':' && !bracketed) colon = i;
  }
  if (colon == std::string_view::npos) return {};
  return text.substr(colon + 1, at - colon - 1);
}

// Remembers the password of a refused address, whole and in every piece a
// refusal may quote: the parser's and kov's own reasons name the text
// between an address's separators ("/", "?", "#", ":", "@", "[", "]"), such
// as the port after a ":" up to the first "/" or the host after an "@", in
// the address as typed and with its escapes decoded as git decodes them.
void rememberRefusedPassword(std::string_view text) {
  std::string_view password = refusedPassword(text);
  if (password.empty()) return;
  rememberPassword(password);
  // The pieces from the first separators only: a refusal quotes the text
  // up to the first "/", "?" or "#" at most, and a hostile password costs
  // no more than its length.
  constexpr std::size_t kStarts = 32;
  const std::string decoded = gitDecoded(password);
  for (std::string_view form : {password, std::string_view(decoded)}) {
    std::size_t from = 0;
    for (std::size_t start = 0; start < kStarts && from <= form.size(); ++start) {
      for (std::string_view stops : {"/?#:@[]", "/?#", "/", ""}) {
        auto stop = form.find_first_of(stops, from);
        rememberQuoted(form.substr(from, stop == std::string_view::npos ? std::string_view::npos : stop - from));
      }
      auto next = form.find_first_of("/?#:@[]", from);
      if (next == std::string_view::npos) break;
      from = next + 1;
    }
  }
}

// The refusal's text with every quoted piece of the address masked where
// it covers a part of its password, however short: the remembered secrets
// cover the pieces of four characters or more, and a parser's reason may
// quote fewer ("invalid port \":Pa\" after host"). The quoted pieces are
// compared with the address as core::Quote writes it, the password's span
// in it included.
std::string maskQuotedPassword(std::string_view text, std::string_view address, std::string_view password) {
  if (password.empty()) return std::string(text);
  const std::size_t pf = static_cast<std::size_t>(password.data() - address.data());
  const std::string qs = quotedInner(address);
  const std::size_t qf = quotedInner(address.substr(0, pf)).size();
  const std::size_t qt = qf + quotedInner(password).size();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto open = text.find('"', i);
    if (open == std::string_view::npos) break;
    std::size_t close = open + 1;
    while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
    if (close >= text.size()) break;
    out.append(text, i, open + 1 - i);
    std::string_view piece = text.substr(open + 1, close - open - 1);
    // A piece that also stands outside the password (a scheme, a host)
    // is left as it is.
    std::string masked(piece);
    bool outside = false;
    for (auto o = qs.find(piece); !piece.empty() && !outside && o != std::string::npos; o = qs.find(piece, o + 1)) {
      if (o >= qt || o + piece.size() <= qf) {
        outside = true;
      } else if (masked == piece) {
        std::size_t from = std::max(o, qf) - o, to = std::min(o + piece.size(), qt) - o;
        masked = std::string(piece.substr(0, from)) + std::string(core::kSecretMask) + std::string(piece.substr(to));
      }
    }
    out += outside ? std::string(piece) : masked;
    out += '"';
    i = close + 1;
  }
  out.append(text, std::min(i, text.size()), std::string_view::npos);
  return out;
}

// A mirror address as kov checks it and sends it: the text without
// surrounding blanks, and the host git would contact for it (its ASCII
// letters in lower case), whose stored credential may serve it.
struct mirrorAddress {
  std::string text, host;
};

// The mirror address, or why it is refused. Without "scheme://" an address
// is git's short form "[user@]host:path" when a colon comes before any slash
// (else it is a local path); its host is the text between the last "@" and
// the colon (as ssh reads "user@host"), or an IPv6 address in brackets
// ("[addr]:path"). The host kov looks a credential up for must be the one
// git contacts: an address that git reads another way (it takes the first
// "@[" anywhere for the start of a bracketed host, and decodes the escapes
// of an ssh or git URL before it looks for its host, reading up to the first
// "/" whatever "?" or "#" comes before) is refused.
Result<mirrorAddress> readMirrorAddress(const std::string& raw) {
  std::string s(core::TrimSpace(raw));
  rememberTypedPassword(raw);
  auto refuse = [&](const std::string& why) {
    rememberRefusedPassword(raw);
    std::string line = core::Sprintf("invalid git remote repository URL %s: %s", core::Quote(s), why);
    return Error(invalid(maskQuotedPassword(line, s, refusedPassword(s)), "url"));
  };
  if (s.empty()) return Error(RequiredError("git remote repository URL is required", "url"));
  // Anywhere, the ends and the fragment included (a trailing line feed
  // from a script is no blank to drop but a character sent along).
  if (hasControl(raw)) {
    s = raw;
    return refuse("control character in address");
  }
  // ssh and git take a word starting with "-" for an option.
  if (s.front() == '-') return refuse("starts with \"-\"");
  auto twoHosts = [&](std::string_view read, std::string_view git) {
    return refuse(core::Sprintf("two hosts, %s and %s", core::Quote(std::string(read)), core::Quote(std::string(git))));
  };
  if (std::size_t n = schemeLength(s); n && !shortFormHost(s, n)) {
    auto u = url::Parse(s);
    if (!u) return refuse(u.err().what());
    if (!isMirrorScheme(u->Scheme)) {
      return refuse(core::Sprintf("unsupported scheme %s (use https, http, ssh or git)", core::Quote(u->Scheme)));
    }
    // The authority as written: after "//", up to the path, query or
    // fragment; the host follows its last "@".
    std::string_view rest = std::string_view(s).substr(n + 1);
    if (!rest.starts_with("//")) return refuse("no host");
    rest.remove_prefix(2);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // Programs split "user@name@host" differently (at the first or the last
    // "@"): such an address has no one host.
    if (std::count(authority.begin(), authority.end(), '@') > 1) return refuse("more than one \"@\" before the host");
    if (u->User && u->User->username.starts_with('-')) return refuse("user name starts with \"-\"");
    std::string_view hostPort = afterLastAt(authority);
    if (!plainHostPort(hostPort) || u->Hostname().empty()) {
      return refuse(core::Sprintf("invalid host %s", core::Quote(std::string(hostPort))));
    }
    if (u->Scheme != "https" && u->Scheme != "http") {
      std::string decoded = gitDecoded(rest);
      std::string_view part(decoded);
      part = afterLastAt(part.substr(0, part.find('/', gitHostEnd(part))));
      if (part != hostPort) return twoHosts(hostPort, part);
    }
    return mirrorAddress{s, core::ToLower(u->Hostname())};
  }
  auto colon = s.find(':');
  if (colon == std::string::npos || s.find('/') < colon) return refuse("not a URL or a user@host:path address");
  // "[addr]:path" or "user@[addr]:path": git takes the first "@[" anywhere
  // (or a leading "[") for the start of the host, and the colon after its
  // "]" for the start of the path.
  auto bracketAt = s.find("@[");
  if (bracketAt != std::string::npos || s.starts_with('[')) {
    std::size_t open = bracketAt != std::string::npos ? bracketAt + 1 : 0;
    auto close = s.find(']', open);
    if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') {
      return refuse("not a URL or a user@host:path address");
    }
    std::string address = s.substr(open + 1, close - open - 1);
    // A colon before the "@[" makes another host of the text before it.
    if (bracketAt != std::string::npos && colon < bracketAt) {
      std::string_view view(s);
      return twoHosts(s.starts_with('[') ? view.substr(1, s.find(']') - 1) : afterLastAt(view.substr(0, colon)),
                      address);
    }
    if (!ipv6Address(address)) return refuse(core::Sprintf("invalid host %s", core::Quote(address)));
    if (s.compare(close + 2, 1, "-") == 0) return refuse("path starts with \"-\"");
    return mirrorAddress{s, core::ToLower(address)};
  }
  std::string_view host = afterLastAt(std::string_view(s).substr(0, colon));
  if (!plainHost(host)) return refuse(core::Sprintf("invalid host %s", core::Quote(std::string(host))));
  if (s.compare(colon + 1, 1, "-") == 0) return refuse("path starts with \"-\"");
  return mirrorAddress{s, core::ToLower(host)};
}

struct credential {
  std::string user, password;
};

std::string noStoredCredentials(const std::string& host) {
  return core::Sprintf(
      "no stored credentials found for %s; run kov auth login --host %s or provide --username with --password", host,
      host);
}

// The stored account that supplies the mirror's credential, first match
// wins: the named account, the named user, the host's active account, the
// host's own entry, the host's only account.
Result<credential> storedCredential(App& a, const std::string& hostIn, const std::string& destAccountIn,
                                    const std::string& usernameIn, bool required) {
  std::string host = normalizeMirrorHost(hostIn);
  std::string username(core::TrimSpace(usernameIn));
  std::string destAccount(core::TrimSpace(destAccountIn));
  if (host.empty()) return credential{username, ""};
  auto store = a.GetAuthConfig();
  if (!store) {
    if (required) return Error(invalid(noStoredCredentials(host), "auth"));
    return credential{username, ""};
  }
  if (!destAccount.empty()) {
    auto t = store->GetTokenForUser(host, destAccount);
    if (t.found && !t.value.empty()) return credential{destAccount, t.value};
    return Error(invalid(core::Sprintf("no stored credentials found for %s account %s", host, destAccount),
                         "dest-account"));
  }
  if (!username.empty()) {
    auto t = store->GetTokenForUser(host, username);
    if (t.found && !t.value.empty()) return credential{username, t.value};
    return Error(invalid(core::Sprintf("no stored token found for %s account %s", host, username), "username"));
  }
  if (auto active = store->GetActiveAccount(host); active.found && !active.value.empty()) {
    auto t = store->GetTokenForUser(host, active.value);
    if (t.found && !t.value.empty()) return credential{active.value, t.value};
  }
  auto hosts = store->ListHosts();
  if (auto it = hosts.find(host); it != hosts.end() && !it->second.Token.empty()) {
    return credential{it->second.User, it->second.Token};
  }
  std::vector<std::string> users;
  std::vector<credential> withToken;
  for (const auto& u : store->ListUsersForHost(host)) {
    users.push_back(u);
    auto t = store->GetTokenForUser(host, u);
    if (t.found && !t.value.empty()) withToken.push_back({u, t.value});
  }
  if (withToken.size() == 1) return withToken.front();
  if (withToken.size() > 1) {
    std::vector<std::string> names;
    for (const auto& c : withToken) names.push_back(c.user);
    return Error(invalid(core::Sprintf("multiple accounts are configured for %s; use --dest-account to choose one: %s",
                                       host, core::Join(names, ", ")),
                         "dest-account"));
  }
  if (required) return Error(invalid(noStoredCredentials(host), "auth"));
  return credential{username, ""};
}

}  // namespace

Error ValidateMirrorInterval(const std::string& interval) {
  for (std::size_t i = 0; i < interval.size();) {
    auto r = core::DecodeRune(interval, i);
    bool ok = r.rune == U'h' || r.rune == U'm' || r.rune == U's' || isUnicodeDigit(r.rune);
    if (!ok || r.size == 0) return invalid("mirror interval must use only h, m, and s time units", "interval");
    i += r.size;
  }
  std::int64_t ns = 0;
  if (!parseInterval(interval, ns)) {
    return invalid("mirror interval must be a valid duration such as 8h0m0s, 30m, or 0", "interval");
  }
  if (ns != 0 && ns < 600'000'000'000LL) return invalid("mirror interval must be 0 or at least 10m0s", "interval");
  return {};
}

Error ValidateMirrorURL(const std::string& remoteURL) {
  auto address = readMirrorAddress(remoteURL);
  return address ? Error() : address.err();
}

std::string MirrorCredentialHost(const std::string& remoteURL) {
  auto address = readMirrorAddress(remoteURL);
  return address ? address->host : std::string();
}

Result<List<models::RepoMirror>> ExecuteRepoMirrorList(const Context& ctx, App& a, const std::string& owner,
                                                       const std::string& repo, models::RepoMirrorListOptions opts) {
  auto t = resolveTarget(a, owner, repo);
  if (!t) return t.err();
  auto list = t->mirrors->ListPushMirrors(ctx, t->owner, t->repo, opts);
  if (!list) {
    return Error(Fail(list.err(), "repo mirror list",
                      core::Sprintf("Check if the repository %s/%s exists and you have admin access", t->owner,
                                    t->repo)));
  }
  return list;
}

// The credential the mirroring server pushes with: the given password (and
// user name) as they are; otherwise a stored token, but only when the user
// asked for stored credentials (--auth-from, --dest-account or --username,
// or a question that said so), so that no token of the user's leaves for a
// server on its own accord.
Result<models::RepoMirror> ExecuteRepoMirrorAdd(const Context& ctx, App& a, const std::string& owner,
                                                const std::string& repo, RepoMirrorAddOptions opts) {
  if (opts.URL.empty()) return Error(RequiredError("git remote repository URL is required", "url"));
  auto address = readMirrorAddress(opts.URL);
  if (!address) return address.err();
  std::string interval = opts.Interval.empty() ? kDefaultInterval : opts.Interval;
  if (auto err = ValidateMirrorInterval(interval)) return err;
  auto t = resolveTarget(a, owner, repo);
  if (!t) return t.err();

  std::string authFrom(core::TrimSpace(opts.AuthFrom));
  std::string credHost = !authFrom.empty() ? normalizeMirrorHost(authFrom) : address->host;
  std::string user = opts.Username;
  std::string password = opts.Password;
  bool asked = !authFrom.empty() || !opts.DestAccount.empty() || !opts.Username.empty();
  if (password.empty() && (asked || opts.UseStoredAuth)) {
    auto cred = storedCredential(a, credHost, opts.DestAccount, opts.Username, asked);
    if (!cred) return cred.err();
    user = cred->user;
    password = cred->password;
  }
  // The password is never logged, and a server that echoes it (in an
  // error, in the mirror's address, where it stands percent-encoded) shows
  // the mask; so does a password written into the address itself.
  core::RememberAddressSecret(password);
  if (auto u = url::Parse(address->text); u && u->User && u->User->passwordSet) {
    core::RememberAddressSecret(u->User->password);
  }
  logger::Debug("Adding push mirror", "owner", t->owner, "repo", t->repo, "credential_host", credHost,
                "with_password", !password.empty());

  models::RepoMirrorCreateOptions create;
  // The address as it was checked: without the blanks around it.
  create.RemoteAddress = address->text;
  create.RemoteUsername = user;
  create.RemotePassword = password;
  create.Interval = interval;
  create.SyncOnCommit = opts.SyncOnCommit;
  auto m = t->mirrors->CreatePushMirror(ctx, t->owner, t->repo, create);
  if (!m) {
    return Error(Fail(m.err(), "repo mirror add",
                      "Check the remote URL, authorization fields, and repository admin permissions"));
  }
  return m;
}

Error ExecuteRepoMirrorRemove(const Context& ctx, App& a, const std::string& owner, const std::string& repo,
                              const std::string& remoteName) {
  if (remoteName.empty()) return RequiredError("remote name is required", "remote");
  auto t = resolveTarget(a, owner, repo);
  if (!t) return t.err();
  if (auto err = t->mirrors->DeletePushMirror(ctx, t->owner, t->repo, remoteName)) {
    return Fail(err, "repo mirror remove",
                core::Sprintf("Check if push mirror %q exists on %s/%s", remoteName, t->owner, t->repo));
  }
  return {};
}

Error ExecuteRepoMirrorSync(const Context& ctx, App& a, const std::string& owner, const std::string& repo) {
  auto t = resolveTarget(a, owner, repo);
  if (!t) return t.err();
  if (auto err = t->mirrors->SyncMirror(ctx, t->owner, t->repo)) {
    return Fail(err, "repo mirror sync",
                core::Sprintf("Check if %s/%s is a mirrored repository and you have admin access", t->owner, t->repo));
  }
  return {};
}

}  // namespace kov::executor
