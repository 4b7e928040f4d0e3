#pragma once
// URL parsing and escaping with the rules of Go's net/url: the same split
// into scheme, user information, host (with port), path, query and
// fragment, the same failures and the same error texts
// (`parse "<url>": <problem>`).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::url {

// User name and optional password of a URL.
struct Userinfo {
  std::string username;
  std::string password;
  bool passwordSet = false;

  // The escaped "user[:password]" form.
  std::string String() const;
};

struct URL {
  std::string Scheme;  // lower case
  std::string Opaque;  // "mailto:x" style: everything after the scheme
  std::optional<Userinfo> User;
  std::string Host;  // host or host:port, IPv6 literals in brackets
  std::string Path;  // unescaped
  std::string RawPath;
  bool OmitHost = false;
  bool ForceQuery = false;
  std::string RawQuery;  // without "?"
  std::string Fragment;  // unescaped, without "#"
  std::string RawFragment;

  // Host without port and without IPv6 brackets.
  std::string Hostname() const;
  // Port without ":"; empty when none is given.
  std::string Port() const;
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  bool IsAbs() const { return !Scheme.empty(); }
  // The URL reassembled.
  std::string String() const;
  // String with a password replaced by "xxxxx".
  std::string Redacted() const;
  // The URL with the user information removed entirely, for logging.
  std::string WithoutUserinfo() const;
  // Resolves a reference against this URL as a base (RFC 3986 section 5.2).
  URL ResolveReference(const URL& ref) const;
};

// The failure of Parse: `parse "<url>": <cause>`; the cause is kept.
class URLError : public core::ErrorDetail {
 public:
  URLError(std::string op, std::string url, core::Error cause)
      : op_(std::move(op)), url_(std::move(url)), cause_(std::move(cause)) {}
  std::string Error() const override;
  core::Error Unwrap() const override { return cause_; }
  const std::string& Op() const { return op_; }
  const std::string& Url() const { return url_; }

 private:
  std::string op_, url_;
  core::Error cause_;
};

// `invalid URL escape "%zz"`
class EscapeError : public core::ErrorDetail {
 public:
  explicit EscapeError(std::string s) : s_(std::move(s)) {}
  std::string Error() const override;

 private:
  std::string s_;
};

// `invalid character " " in host name`
class InvalidHostError : public core::ErrorDetail {
 public:
  explicit InvalidHostError(std::string s) : s_(std::move(s)) {}
  std::string Error() const override;

 private:
  std::string s_;
};

// Parses an absolute or relative URL.
core::Result<URL> Parse(std::string_view raw);

// Escaping for one path segment ("/" escaped) and for a query component
// (blank as "+").
std::string PathEscape(std::string_view s);
std::string QueryEscape(std::string_view s);
core::Result<std::string> PathUnescape(std::string_view s);
core::Result<std::string> QueryUnescape(std::string_view s);

// Query parameters; Encode writes them sorted by key ("a=1&b=2").
class Values {
 public:
  void Add(const std::string& key, const std::string& value) { m_[key].push_back(value); }
  void Set(const std::string& key, const std::string& value) { m_[key] = {value}; }
  void Del(const std::string& key) { m_.erase(key); }
  // The first value of key; empty when absent.
  std::string Get(const std::string& key) const;
  bool Has(const std::string& key) const { return m_.count(key) > 0; }
  bool empty() const { return m_.empty(); }
  std::string Encode() const;
  const std::map<std::string, std::vector<std::string>>& all() const { return m_; }

 private:
  std::map<std::string, std::vector<std::string>> m_;
};

// Parses "a=1&b=2"; fails on the first malformed pair.
core::Result<Values> ParseQuery(std::string_view query);

}  // namespace kov::url
