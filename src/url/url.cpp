/*
 * Parses and formats URLs. Parse cuts off the fragment at the first '#', then parse takes scheme,
 * query, authority and path in that order, each piece percent-decoded by unescape under a Mode
 * that decides which escapes and characters are allowed. Formatting runs the other way through
 * escape, and RawPath and RawFragment keep the input's encoding only when default escaping would
 * not reproduce it, so String gives the input back. ResolveReference merges a reference onto a
 * base URL, with resolvePath collapsing dot segments. Query strings decode into Values and encode
 * back through QueryEscape.
 */
#include "url/url.hpp"

#include "core/gofmt.hpp"
#include "core/terminal_text.hpp"

namespace kov::url {

namespace {

// The part of a URL being escaped or decoded; it decides which characters stay literal.
enum class Mode { Path, PathSegment, Host, Zone, UserPassword, QueryComponent, Fragment };

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

unsigned char unhex(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return 0;
}

// Letters and digits never need escaping. Host and Zone keep sub-delimiters, brackets and <>"
// literal; each mode keeps its own subset of the reserved characters; Fragment also keeps !()*;
// everything else is escaped.
bool shouldEscape(unsigned char c, Mode mode) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return false;
  if (mode == Mode::Host || mode == Mode::Zone) {
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
      case '=': case ':': case '[': case ']': case '<': case '>': case '"':
        return false;
      default: break;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      switch (mode) {
        // In Path only '?' of the reserved set is escaped, so "/a?b" becomes "/a%3Fb", while
        // PathSegment also escapes '/', giving "a%2Fb" for "a/b".
        case Mode::Path: return c == '?';
        case Mode::PathSegment: return c == '/' || c == ';' || c == ',' || c == '?';
        case Mode::UserPassword: return c == '@' || c == '/' || c == '?' || c == ':';
        case Mode::QueryComponent: return true;
        case Mode::Fragment: return false;
        default: break;
      }
      break;
    default: break;
  }
  if (mode == Mode::Fragment) {
    switch (c) {
      case '!': case '(': case ')': case '*': return false;
      default: break;
    }
  }
  return true;
}

std::string escape(std::string_view s, Mode mode) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    // In query components a space becomes '+' rather than "%20": "a b&c" escapes to "a+b%26c".
    if (c == ' ' && mode == Mode::QueryComponent) {
      out += '+';
    } else if (shouldEscape(c, mode)) {
      out += '%';
      // High nibble, then low nibble, in upper case: '/' (0x2F) becomes "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Two passes: the first checks every escape and counts what needs decoding, the second decodes;
// input with nothing to decode comes back as it was.
core::Result<std::string> unescape(std::string_view s, Mode mode) {
  std::size_t n = 0;
  bool hasPlus = false;
  for (std::size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '%') {
      ++n;
      // A '%' needs two hex digits after it: "%4" at the end or "%G1" gives an EscapeError quoting
      // up to three characters.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
        return core::MakeError<EscapeError>(std::string(s.substr(i, 3)));
      }
      // In a host, an escape whose first hex digit is 0 to 7 is refused unless it is "%25": "%41"
      // fails, "%C3" passes.
      if (mode == Mode::Host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25") {
        return core::MakeError<EscapeError>(std::string(s.substr(i, 3)));
      }
      if (mode == Mode::Zone) {
        unsigned char v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
        // In a zone the decoded byte must be one a host keeps literal, or a space, unless the
        // escape is "%25" itself.
        if (s.substr(i, 3) != "%25" && v != ' ' && shouldEscape(v, Mode::Host)) {
          return core::MakeError<EscapeError>(std::string(s.substr(i, 3)));
        }
      }
      i += 3;
    } else if (c == '+') {
      // A '+' counts as something to decode only in query components; in other modes it stays
      // literal.
      hasPlus = mode == Mode::QueryComponent;
      ++i;
    } else {
      // An unescaped ASCII character that the host modes would escape, such as a space or '/',
      // gives InvalidHostError; bytes 0x80 and above pass.
      if ((mode == Mode::Host || mode == Mode::Zone) && static_cast<unsigned char>(c) < 0x80 &&
          shouldEscape(static_cast<unsigned char>(c), mode)) {
        return core::MakeError<InvalidHostError>(std::string(1, c));
      }
      ++i;
    }
  }
  if (n == 0 && !hasPlus) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // Reading s[i + 1] and s[i + 2] needs no bounds check here: the first pass already refused
      // any '%' without two hex digits after it.
      out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
      i += 2;
    } else if (s[i] == '+' && mode == Mode::QueryComponent) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

// Whether s holds only characters that are reserved, '%', or need no escaping in the mode;
// EscapedPath and EscapedFragment keep the raw form only when this holds.
bool validEncoded(std::string_view s, Mode mode) {
  for (unsigned char c : s) {
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
      case '=': case ':': case '@': case '[': case ']': case '%':
        break;
      default:
        if (shouldEscape(c, mode)) return false;
    }
  }
  return true;
}

// Empty, or ':' followed by digits only: ":" alone and ":8080" pass, ":8a" and "8080" fail.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Letters, digits and the listed punctuation, '@' and '%' among them; anything else, such as a
// space or '/', fails.
bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'': case '(':
      case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

struct SchemeSplit {
  std::string scheme;
  std::string_view rest;
  core::Error err;
};

SchemeSplit getScheme(std::string_view raw) {
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return {"", raw, {}};
      continue;
    }
    if (c == ':') {
      if (i == 0) return {"", {}, core::NewError("missing protocol scheme")};
      return {std::string(raw.substr(0, i)), raw.substr(i + 1), {}};
    }
    return {"", raw, {}};
  }
  return {"", raw, {}};
}

// Bracketed IPv6 hosts have the port after the last ']' checked and a "%25" zone decoded in Zone
// mode: "[fe80::1%25eth0]:8080" becomes "[fe80::1%eth0]:8080". A bracketed host without a zone
// falls through to the whole-host decode at the end.
core::Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    auto i = host.rfind(']');
    if (i == std::string_view::npos) return core::NewError("missing ']' in host");
    auto colonPort = host.substr(i + 1);
    if (!validOptionalPort(colonPort)) {
      return core::Errorf("invalid port %q after host", std::string(colonPort));
    }
    auto zone = host.substr(0, i).find("%25");
    if (zone != std::string_view::npos) {
      auto h1 = unescape(host.substr(0, zone), Mode::Host);
      if (!h1) return h1.err();
      auto h2 = unescape(host.substr(zone, i - zone), Mode::Zone);
      if (!h2) return h2.err();
      auto h3 = unescape(host.substr(i), Mode::Host);
      if (!h3) return h3.err();
      return *h1 + *h2 + *h3;
    }
  } else if (auto i = host.rfind(':'); i != std::string_view::npos) {
    auto colonPort = host.substr(i);
    if (!validOptionalPort(colonPort)) {
      return core::Errorf("invalid port %q after host", std::string(colonPort));
    }
  }
  return unescape(host, Mode::Host);
}

// The split is at the last '@', so "a@b@host" gives user "a@b"; the password starts after the
// first ':', and passwordSet tells "user:" (empty password) from "user".
core::Error parseAuthority(std::string_view authority, URL& u) {
  auto at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host) return host.err();
  u.Host = *host;
  if (at == std::string_view::npos) return {};
  auto userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return core::NewError("net/url: invalid userinfo");
  Userinfo ui;
  auto colon = userinfo.find(':');
  if (colon == std::string_view::npos) {
    auto name = unescape(userinfo, Mode::UserPassword);
    if (!name) return name.err();
    ui.username = *name;
  } else {
    auto name = unescape(userinfo.substr(0, colon), Mode::UserPassword);
    if (!name) return name.err();
    auto pass = unescape(userinfo.substr(colon + 1), Mode::UserPassword);
    if (!pass) return pass.err();
    ui.username = *name;
    ui.password = *pass;
    ui.passwordSet = true;
  }
  u.User = ui;
  return {};
}

core::Error setPath(URL& u, std::string_view p) {
  auto path = unescape(p, Mode::Path);
  if (!path) return path.err();
  u.Path = *path;
  // "/a%2Fb" decodes to "/a/b", which escapes back to "/a/b", not the input, so RawPath keeps
  // "/a%2Fb"; an input that escapes back to itself leaves RawPath empty.
  u.RawPath = escape(*path, Mode::Path) == p ? std::string() : std::string(p);
  return {};
}

core::Error setFragment(URL& u, std::string_view f) {
  auto frag = unescape(f, Mode::Fragment);
  if (!frag) return frag.err();
  u.Fragment = *frag;
  u.RawFragment = escape(*frag, Mode::Fragment) == f ? std::string() : std::string(f);
  return {};
}

core::Result<URL> parse(std::string_view raw) {
  if (core::HasControlCharacter(raw)) return core::NewError("net/url: invalid control character in URL");
  URL u;
  // A lone "*" becomes a path of "*" with no scheme or host.
  if (raw == "*") {
    u.Path = "*";
    return u;
  }
  auto sc = getScheme(raw);
  if (sc.err) return sc.err;
  for (auto& c : sc.scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  u.Scheme = sc.scheme;
  std::string_view rest = sc.rest;

  auto q = rest.find('?');
  // A trailing '?' with nothing after it sets ForceQuery, so String puts the '?' back; any other
  // query is kept raw, not decoded.
  if (q != std::string_view::npos && q == rest.size() - 1) {
    u.ForceQuery = true;
    rest = rest.substr(0, q);
  } else if (q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }

  // With a scheme and no leading '/', the rest is opaque: "mailto:a@b" gives Opaque "a@b". Without
  // a scheme, a colon in the first segment is refused, e.g. "1a:b".
  if (rest.empty() || rest[0] != '/') {
    if (!u.Scheme.empty()) {
      u.Opaque = std::string(rest);
      return u;
    }
    auto segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) {
      return core::NewError("first path segment in URL cannot contain colon");
    }
  }

  bool slashSlash = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
  bool tripleSlash = rest.size() >= 3 && slashSlash && rest[2] == '/';
  if ((!u.Scheme.empty() || !tripleSlash) && slashSlash) {
    auto authority = rest.substr(2);
    std::string_view path;
    if (auto i = authority.find('/'); i != std::string_view::npos) {
      path = authority.substr(i);
      authority = authority.substr(0, i);
    }
    if (auto err = parseAuthority(authority, u)) return err;
    rest = path;
  } else if (!u.Scheme.empty() && !rest.empty() && rest[0] == '/') {
    // "scheme:/path" has no authority; OmitHost keeps String from adding "//".
    u.OmitHost = true;
  }
  if (auto err = setPath(u, rest)) return err;
  return u;
}

// A relative ref replaces the last segment of base; then "." segments drop and ".." removes the
// last kept one. Base "/a/b/c" with ref "../d" gives full "/a/b/../d", then "/a/d".
std::string resolvePath(const std::string& base, const std::string& ref) {
  std::string full;
  if (ref.empty()) {
    full = base;
  } else if (ref[0] != '/') {
    auto i = base.rfind('/');
    full = (i == std::string::npos ? std::string() : base.substr(0, i + 1)) + ref;
  } else {
    full = ref;
  }
  if (full.empty()) return "";
  std::string dst = "/";
  bool first = true;
  std::string_view remaining = full;
  std::string_view elem;
  bool found = true;
  while (found) {
    auto i = remaining.find('/');
    found = i != std::string_view::npos;
    elem = found ? remaining.substr(0, i) : remaining;
    remaining = found ? remaining.substr(i + 1) : std::string_view();
    if (elem == ".") {
      first = false;
      continue;
    }
    if (elem == "..") {
      std::string str = dst.substr(1);
      auto index = str.rfind('/');
      dst = "/";
      if (index == std::string::npos) {
        first = true;
      } else {
        dst += str.substr(0, index);
      }
    } else {
      if (!first) dst += '/';
      dst += elem;
      first = false;
    }
  }
  // A path ending in "." or ".." keeps a trailing slash: "/a/b/.." gives "/a/".
  if (elem == "." || elem == "..") dst += '/';
  // The empty element before a leading '/' leaves dst starting with "//" (e.g. "//a/d"); one slash
  // is dropped here.
  if (dst.size() > 1 && dst[1] == '/') dst = dst.substr(1);
  return dst;
}

}  // namespace

std::string URLError::Error() const { return op_ + " " + core::Quote(url_) + ": " + cause_.what(); }
std::string EscapeError::Error() const { return "invalid URL escape " + core::Quote(s_); }
std::string InvalidHostError::Error() const { return "invalid character " + core::Quote(s_) + " in host name"; }

std::string Userinfo::String() const {
  std::string s = escape(username, Mode::UserPassword);
  if (passwordSet) s += ":" + escape(password, Mode::UserPassword);
  return s;
}

// Strips a valid port, then brackets: "[::1]:80" gives "::1"; "example.com" is unchanged.
std::string URL::Hostname() const {
  std::string host = Host;
  auto colon = host.rfind(':');
  if (colon != std::string::npos && validOptionalPort(std::string_view(host).substr(colon))) host = host.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return host;
}

// "[::1]:80" gives "80", "[::1]" gives "" and "h:8080" gives "8080".
std::string URL::Port() const {
  auto colon = Host.find(':');
  if (colon == std::string::npos) return "";
  if (auto i = Host.find("]:"); i != std::string::npos) return Host.substr(i + 2);
  if (Host.find(']') != std::string::npos) return "";
  return Host.substr(colon + 1);
}

std::string URL::EscapedPath() const {
  // RawPath is used only while it is well-formed and still decodes to Path, so a Path changed
  // after parsing falls back to default escaping.
  if (!RawPath.empty() && validEncoded(RawPath, Mode::Path)) {
    auto p = unescape(RawPath, Mode::Path);
    if (p && *p == Path) return RawPath;
  }
  if (Path == "*") return "*";
  return escape(Path, Mode::Path);
}

std::string URL::EscapedFragment() const {
  if (!RawFragment.empty() && validEncoded(RawFragment, Mode::Fragment)) {
    auto f = unescape(RawFragment, Mode::Fragment);
    if (f && *f == Fragment) return RawFragment;
  }
  return escape(Fragment, Mode::Fragment);
}

std::string URL::String() const {
  std::string buf;
  if (!Scheme.empty()) buf += Scheme + ":";
  if (!Opaque.empty()) {
    buf += Opaque;
  } else {
    if (!Scheme.empty() || !Host.empty() || User) {
      // With OmitHost, no host and no user, the "//" is left out, giving "scheme:/path".
      if (!(OmitHost && Host.empty() && !User)) {
        if (!Host.empty() || !Path.empty() || User) buf += "//";
        if (User) buf += User->String() + "@";
        if (!Host.empty()) buf += escape(Host, Mode::Host);
      }
    }
    std::string path = EscapedPath();
    // A host followed by a path without a leading '/' gets one, so the path cannot run into the
    // host.
    if (!path.empty() && path[0] != '/' && !Host.empty()) buf += '/';
    if (buf.empty()) {
      auto segment = path.substr(0, path.find('/'));
      // A relative path whose first segment holds a colon gets "./" in front, so Path "a:b" is
      // written "./a:b" and is not read back as a scheme.
      if (segment.find(':') != std::string::npos) buf += "./";
    }
    buf += path;
  }
  if (ForceQuery || !RawQuery.empty()) buf += "?" + RawQuery;
  if (!Fragment.empty()) buf += "#" + EscapedFragment();
  return buf;
}

std::string URL::Redacted() const {
  if (User && User->passwordSet) {
    URL c = *this;
    // Only a set password is masked; the username is kept.
    c.User->password = "xxxxx";
    return c.String();
  }
  return String();
}

std::string URL::WithoutUserinfo() const {
  URL c = *this;
  c.User.reset();
  return c.String();
}

// A ref with its own scheme, host or user is taken as it is, only its path cleaned of dot
// segments; otherwise the base's host and user are kept and the paths merged. setPath errors are
// discarded.
URL URL::ResolveReference(const URL& ref) const {
  URL u = ref;
  if (ref.Scheme.empty()) u.Scheme = Scheme;
  if (!ref.Scheme.empty() || !ref.Host.empty() || ref.User) {
    (void)setPath(u, resolvePath(ref.EscapedPath(), ""));
    return u;
  }
  if (!ref.Opaque.empty()) {
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    return u;
  }
  if (ref.Path.empty() && !ref.ForceQuery && ref.RawQuery.empty()) {
    u.RawQuery = RawQuery;
    if (ref.Fragment.empty()) {
      u.Fragment = Fragment;
      u.RawFragment = RawFragment;
    }
  }
  if (ref.Path.empty() && !Opaque.empty()) {
    u.Opaque = Opaque;
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    return u;
  }
  u.Host = Host;
  u.User = User;
  (void)setPath(u, resolvePath(EscapedPath(), ref.EscapedPath()));
  return u;
}

// Errors become URLError with op "parse": the part before '#' is quoted for a parse failure, the
// whole input for a bad fragment. A trailing "#" gives no fragment.
core::Result<URL> Parse(std::string_view raw) {
  auto hash = raw.find('#');
  std::string_view before = raw.substr(0, hash);
  auto u = parse(before);
  if (!u) return core::MakeError<URLError>("parse", std::string(before), u.err());
  if (hash == std::string_view::npos || hash + 1 == raw.size()) return u;
  if (auto err = setFragment(*u, raw.substr(hash + 1))) {
    return core::MakeError<URLError>("parse", std::string(raw), err);
  }
  return u;
}

// PathEscape also escapes '/', ';', ',' and '?', for text that goes into a single path segment.
std::string PathEscape(std::string_view s) { return escape(s, Mode::PathSegment); }
std::string QueryEscape(std::string_view s) { return escape(s, Mode::QueryComponent); }
core::Result<std::string> PathUnescape(std::string_view s) { return unescape(s, Mode::PathSegment); }
core::Result<std::string> QueryUnescape(std::string_view s) { return unescape(s, Mode::QueryComponent); }

// The first value stored for the key; "" when the key is missing or has no values.
std::string Values::Get(const std::string& key) const {
  auto it = m_.find(key);
  if (it == m_.end() || it->second.empty()) return "";
  return it->second.front();
}

// Each value gives one "key=value" pair, joined by '&' in m_'s iteration order: a key "a" with
// values "1" and "2" gives "a=1&a=2".
std::string Values::Encode() const {
  std::string out;
  for (const auto& [k, vs] : m_) {
    std::string key = QueryEscape(k);
    for (const auto& v : vs) {
      if (!out.empty()) out += '&';
      out += key + "=" + QueryEscape(v);
    }
  }
  return out;
}

// Parsing goes on after a bad pair, but only the first error is returned and the values are then
// dropped. Pairs with ';' are refused, empty pairs skipped, and a pair without '=' gets an empty
// value: "a+b=c%20d" gives key "a b", value "c d".
core::Result<Values> ParseQuery(std::string_view query) {
  Values v;
  core::Error first;
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) {
      if (!first) first = core::NewError("invalid semicolon separator in query");
      continue;
    }
    if (pair.empty()) continue;
    auto eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    if (!key) {
      if (!first) first = key.err();
      continue;
    }
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value) {
      if (!first) first = value.err();
      continue;
    }
    v.Add(*key, *value);
  }
  if (first) return first;
  return v;
}

}  // namespace kov::url
