#pragma once
// Credentials and hosts known outside the program's own account store: the
// platforms' own tools (gh, glab, tea) and Bitbucket token variables of the
// environment. Everything here only reads: tools are queried, their files
// read. Each operation is a replaceable function value so tests and callers
// can swap the source.
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kov::nativeauth {

// One login of `tea`, as `tea logins list -o yaml` prints it.
struct TeaLogin {
  std::string Name;
  std::string URL;
  std::string Token;
  bool Default = false;
  std::string SSHHost;
  friend bool operator==(const TeaLogin&, const TeaLogin&) = default;
};

// --- Hosts known to the tools and the environment (never fail) ---

// GH_HOST, then the top-level keys of ~/.config/gh/hosts.yml and hosts.yaml.
core::Result<std::vector<std::string>> getGHHosts();
// GL_HOST, GITLAB_HOST, then ~/.config/glab-cli/hosts.yml and config.yml:
// each top-level key and the keys of each top-level mapping.
core::Result<std::vector<std::string>> getGlabHosts();
// The normalised hosts encoded in the names of non-empty
// BITBUCKET_TOKEN_HOST_<base64url(host)> variables, in environment order.
std::vector<std::string> getBitbucketHostsFromEnv();

inline std::function<core::Result<std::vector<std::string>>()> GetGHHosts = &getGHHosts;
inline std::function<core::Result<std::vector<std::string>>()> GetGlabHosts = &getGlabHosts;
inline std::function<std::vector<std::string>()> GetBitbucketHostsFromEnv = &getBitbucketHostsFromEnv;

// --- Bitbucket tokens from the environment ---

// BITBUCKET_TOKEN_HOST_<base64url(host)>, then BITBUCKET_TOKEN_<HOST> (upper
// case, ".", "-", ":" and "/" as "_"), then BITBUCKET_TOKEN; the host is
// normalised first.
core::Result<std::string> getBitbucketTokenForHost(const std::string& host);
inline std::function<core::Result<std::string>(const std::string&)> GetBitbucketTokenForHost =
    &getBitbucketTokenForHost;

// The variable names tried for a host, in order (for messages and tests).
std::vector<std::string> BitbucketTokenVariables(const std::string& host);

// --- tea ---

// Runs `tea logins list -o yaml` and decodes the list.
core::Result<std::vector<TeaLogin>> getTeaLogins();
inline std::function<core::Result<std::vector<TeaLogin>>()> GetTeaLogins = &getTeaLogins;

// Decodes the YAML listing of `tea logins list -o yaml`.
core::Result<std::vector<TeaLogin>> ParseTeaLogins(const std::string& yamlText);

// Whether a login belongs to host: the login's URL ("https://" put in front
// when it does not begin with "http") and the host normalise to the same
// text. An empty host matches every login.
bool TeaLoginMatchesHost(const TeaLogin& login, const std::string& host);

// The hosts (with port) of the tea logins, each once, in listed order.
core::Result<std::vector<std::string>> getTeaHosts();
// The names of the logins that match host, in listed order.
core::Result<std::vector<std::string>> getTeaLoginNames(const std::string& host);

inline std::function<core::Result<std::vector<std::string>>()> GetTeaHosts = &getTeaHosts;
inline std::function<core::Result<std::vector<std::string>>(const std::string&)> GetTeaLoginNames = &getTeaLoginNames;

}  // namespace kov::nativeauth
