/*
 * Lists the hosts that gh, glab, tea and Bitbucket's environment variables know, and maps a
 * platform token variable to the one server it serves. The gh and glab lists go through HostList,
 * which normalises each host and drops repeats. YAML files are read through readMapping, so a file
 * that is missing or not a mapping is skipped without an error. Bitbucket hosts are decoded from
 * variable names; BitbucketTokenVariables builds those names the other way, and the token readers
 * walk them in order. tokenVariableAddress finds a variable's row in platform::kPlatforms and
 * resolves the host from the tool's own host variables.
 */
#include <cstdlib>
#include <unordered_set>

#include "core/base64.hpp"
#include "core/env.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "hostname/hostname.hpp"
#include "nativeauth/nativeauth.hpp"
#include "yaml/reader.hpp"

extern char** environ;

namespace kov::nativeauth {

namespace {

// Collects hosts once each, in the order first met, each normalised as
// every host is (hostname::NormalizeHost: "https://user@gl.corp.test/" is
// gl.corp.test).
class HostList {
 public:
  void add(std::string_view raw) {
    std::string host = hostname::NormalizeHost(raw);
    // A host that normalises to nothing is dropped. insert reports false for a host already seen,
    // so only the first occurrence keeps its place.
    if (host.empty() || !seen_.insert(host).second) return;
    hosts_.push_back(std::move(host));
  }
  // The list is moved out, but seen_ is kept. Call this once, after the last add.
  std::vector<std::string> take() { return std::move(hosts_); }

 private:
  std::vector<std::string> hosts_;
  std::unordered_set<std::string> seen_;
};

// The top-level mapping of a YAML file; null when the file is missing,
// unreadable, malformed or not a mapping.
std::optional<yaml::Node> readMapping(const std::string& path) {
  auto data = core::ReadFile(path);
  if (!data) return std::nullopt;
  auto root = yaml::Parse(*data);
  if (!root || root->kind != yaml::Kind::Mapping) return std::nullopt;
  return std::move(*root);
}

}  // namespace

core::Result<std::vector<std::string>> GetGHHosts() {
  HostList hosts;
  // The variable is added first, so a host it names leads the list.
  hosts.add(core::Getenv("GH_HOST"));
  if (auto home = core::HomeDir()) {
    // Both file names are read and their keys merged, so a host listed in both files appears once.
    for (const char* name : {"/.config/gh/hosts.yml", "/.config/gh/hosts.yaml"}) {
      auto m = readMapping(*home + name);
      if (!m) continue;
      for (const auto& e : m->entries) hosts.add(e.key.value);
    }
  }
  return hosts.take();
}

core::Result<std::vector<std::string>> GetGlabHosts() {
  HostList hosts;
  hosts.add(core::Getenv("GL_HOST"));
  hosts.add(core::Getenv("GITLAB_HOST"));
  if (auto home = core::HomeDir()) {
    // Each top-level key is added, even one that names a section rather than a host. The keys of
    // every top-level mapping are added as well.
    for (const char* name : {"/.config/glab-cli/hosts.yml", "/.config/glab-cli/config.yml"}) {
      auto m = readMapping(*home + name);
      if (!m) continue;
      for (const auto& e : m->entries) {
        hosts.add(e.key.value);
        if (e.value.kind == yaml::Kind::Mapping) {
          for (const auto& sub : e.value.entries) hosts.add(sub.key.value);
        }
      }
    }
  }
  return hosts.take();
}

namespace {

constexpr std::string_view kHostPrefix = "BITBUCKET_TOKEN_HOST_";

// Go's base64.RawURLEncoding: the URL-safe alphabet, no padding.
std::optional<std::string> decodeRawURL(std::string_view s) {
  // Padding and the standard alphabet's '+' and '/' are rejected before decoding, so only unpadded
  // URL-safe text is accepted.
  if (s.find_first_of("=+/") != std::string_view::npos) return std::nullopt;
  return core::Base64Decode(s);
}

}  // namespace

std::vector<std::string> GetBitbucketHostsFromEnv() {
  std::vector<std::string> hosts;
  // The process environment is walked directly, so hosts come in the environment's own order.
  for (char** e = ::environ; e && *e; ++e) {
    std::string_view kv(*e);
    auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = kv.substr(0, eq), value = kv.substr(eq + 1);
    // A variable that is set but empty names no host.
    if (!name.starts_with(kHostPrefix) || value.empty()) continue;
    auto decoded = decodeRawURL(name.substr(kHostPrefix.size()));
    if (!decoded) continue;
    std::string host = hostname::NormalizeHost(*decoded);
    if (host.empty()) continue;
    // Repeats are found after normalisation, so two encodings that normalise to the same host
    // count once.
    bool seen = false;
    for (const auto& h : hosts) seen = seen || h == host;
    if (!seen) hosts.push_back(host);
  }
  return hosts;
}

std::vector<std::string> BitbucketTokenVariables(const std::string& host) {
  std::vector<std::string> names;
  std::string h = hostname::NormalizeHost(host);
  if (!h.empty()) {
    // For "bb.corp.test:8443" the second name is BITBUCKET_TOKEN_BB_CORP_TEST_8443.
    names.push_back(std::string(kHostPrefix) + core::Base64URLEncode(h));
    std::string upper = core::ToUpper(h);
    for (auto& c : upper) {
      if (c == '.' || c == '-' || c == ':' || c == '/') c = '_';
    }
    names.push_back("BITBUCKET_TOKEN_" + upper);
  }
  // The general variable is always tried last, even when the host normalises to nothing and the
  // list holds only this name.
  names.push_back("BITBUCKET_TOKEN");
  return names;
}

std::vector<std::string> PlatformTokenVariables(std::string_view platform) {
  return platform::TokenVariables(models::PlatformType(platform));
}

// A default Lookups holds the real readers, so this reads the actual tools and environment.
core::Result<std::vector<std::string>> KnownHosts(platform::HostSource source) { return Lookups{}.knownHosts(source); }

core::Result<std::vector<std::string>> Lookups::knownHosts(platform::HostSource source) const {
  switch (source) {
    case platform::HostSource::GHHosts:
      return ghHosts();
    case platform::HostSource::GlabHosts:
      return glabHosts();
    case platform::HostSource::TeaLogins:
      return teaHosts();
    case platform::HostSource::BitbucketVariables:
      return bitbucketHostsFromEnv();
    // None, like any value the switch does not name, gives an empty list and no error.
    case platform::HostSource::None:
      break;
  }
  return std::vector<std::string>{};
}

namespace {

// The host a platform token variable serves and the scheme its tool speaks
// there: a host variable's own ("http://gl.corp.test"), else https.
struct servedAddress {
  std::string host, scheme;
};

servedAddress tokenVariableAddress(std::string_view variable) {
  // The first row whose token variables include the name decides. A name found in no row gives an
  // empty host and scheme.
  for (const auto& row : platform::kPlatforms) {
    bool owned = false;
    for (auto name : row.tokenVariables) owned = owned || name == variable;
    if (!owned) continue;
    // The variables through which the platform's tool is pointed at a
    // server of its own, in the order the tool reads them.
    std::vector<const char*> hostVariables;
    // Only gh and glab have host variables. Any other platform's variable serves its public host.
    if (row.hosts == platform::HostSource::GHHosts) hostVariables = {"GH_HOST"};
    if (row.hosts == platform::HostSource::GlabHosts) hostVariables = {"GITLAB_HOST", "GL_HOST"};
    // The first variable that normalises to a host wins, so GITLAB_HOST is checked before GL_HOST.
    for (const char* name : hostVariables) {
      std::string value = core::Getenv(name);
      if (std::string host = hostname::NormalizeHost(value); !host.empty()) {
        std::string_view v = core::TrimSpace(value);
        bool http = v.size() >= 7 && core::EqualFold(v.substr(0, 7), "http://");
        return {host, http ? "http" : "https"};
      }
    }
    return {std::string(row.publicHost), "https"};
  }
  return {};
}

}  // namespace

std::string TokenVariableHost(std::string_view variable) { return tokenVariableAddress(variable).host; }

bool TokenVariableServes(std::string_view variable, std::string_view host) {
  auto served = tokenVariableAddress(variable);
  return hostname::SameServer(served.host, host, served.scheme);
}

bool HasBitbucketVariableForHost(const std::string& host) {
  for (const auto& name : BitbucketTokenVariables(host)) {
    // The general BITBUCKET_TOKEN is left out, because it names no host.
    if (name != "BITBUCKET_TOKEN" && !core::Getenv(name.c_str()).empty()) return true;
  }
  return false;
}

core::Result<std::string> GetBitbucketTokenForHost(const std::string& host) {
  for (const auto& name : BitbucketTokenVariables(host)) {
    // Variables are tried most specific first, and the first one that is not empty wins.
    if (std::string v = core::Getenv(name.c_str()); !v.empty()) return v;
  }
  return core::NewError("no Bitbucket CLI available, set BITBUCKET_TOKEN environment variable");
}

}  // namespace kov::nativeauth
