/*
 * Decides which platform a host runs. DetectPlatformWithTimeout first asks the shared routing
 * rules through DetectPlatformFromHost, which uses no account store and no network, and calls the
 * prober only when they give Unknown. probeHostWithTimeout asks GitLab's, then Gitea's, then
 * GitHub's version endpoint without credentials; the first to answer 200 decides. Each request
 * gets the full limit, so a probe can take up to three limits. A host with no answer falls back to
 * the public Forgejo host check.
 */
#include "routing/routing.hpp"
#include "core/strings.hpp"
#include "detect/detect.hpp"
#include "hostname/hostname.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "url/url.hpp"

namespace kov::detect {

namespace {

struct Endpoint {
  const char* name;  // in the log lines: "GitLab", "Gitea", "GitHub"
  const char* path;
};

// GET https://<host><path> without credentials; true on status 200.
bool answers(const std::string& host, const Endpoint& ep, core::Duration timeout) {
  logger::Debug(core::Sprintf("Trying %s API endpoint", ep.name), "host", host);
  std::string target = "https://" + host + ep.path;
  // An unparsable target, or one without a host, is refused before any request is made.
  if (auto u = url::Parse(target); !u || u->Host.empty()) {
    logger::Debug(core::Sprintf("%s API request creation failed", ep.name), "host", host, "error",
                  u ? core::NewError("missing host") : u.err());
    return false;
  }
  http::Request req;
  req.url = target;
  req.timeout = timeout;
  // The body is never read; only the status decides.
  req.maxBodyBytes = 0;  // only the status matters
  auto resp = http::Do(core::Context::Background(), req);
  if (!resp) {
    logger::Debug(core::Sprintf("%s API endpoint failed", ep.name), "host", host, "error", resp.err());
    return false;
  }
  // Only exactly 200 counts; any other status means this platform is ruled out.
  if (resp->status != 200) {
    logger::Debug(core::Sprintf("%s API endpoint returned non-200 status", ep.name), "host", host, "status",
                  resp->status);
    return false;
  }
  logger::Debug(core::Sprintf("%s API endpoint responded successfully", ep.name), "host", host);
  return true;
}

}  // namespace

models::PlatformType probeHostWithTimeout(const std::string& host, core::Duration timeout) {
  logger::Debug("Probing host for platform detection", "host", host, "timeout", timeout);
  if (answers(host, {"GitLab", "/api/v4/version"}, timeout)) return models::PlatformGitLab;
  // The Gitea-style API is shared by more than one platform, so routing::InferTeaPlatform chooses
  // from the host.
  if (answers(host, {"Gitea", "/api/v1/version"}, timeout)) return routing::InferTeaPlatform(host);
  if (answers(host, {"GitHub", "/api/v3/zen"}, timeout)) return models::PlatformGitHub;
  // A substring test: any host containing the public Forgejo host counts.
  if (core::Contains(host, models::PublicForgejoHost)) {
    logger::Debug("Assuming Forgejo for host", "host", host);
    return models::PlatformForgejo;
  }
  logger::Debug("Could not detect platform for host", "host", host);
  return models::PlatformUnknown;
}

models::PlatformType DetectPlatformFromHost(const std::string& rawHost, const config::Config* cfg) {
  std::string host = hostname::NormalizeHost(rawHost);
  // nullptr means no account store is consulted, only the configuration and the built-in rules.
  auto p = routing::ResolvePlatformForHostDeterministic(nullptr, cfg, host);
  if (p != models::PlatformUnknown) {
    logger::Debug("Resolved platform from shared mapping", "host", host, "platform", p);
  }
  return p;
}

models::PlatformType DetectPlatformWithTimeout(const RemoteInfo& remote, const config::Config* cfg,
                                               core::Duration timeout) {
  // The real network prober; the four-argument form takes any HostProber.
  return DetectPlatformWithTimeout(remote, cfg, timeout, &probeHostWithTimeout);
}

models::PlatformType DetectPlatformWithTimeout(const RemoteInfo& remote, const config::Config* cfg,
                                               core::Duration timeout, const HostProber& probe) {
  std::string host = hostname::NormalizeHost(remote.Host);
  logger::Debug("Detecting platform for host", "host", host, "timeout", timeout);
  auto p = DetectPlatformFromHost(host, cfg);
  if (p != models::PlatformUnknown) {
    logger::Debug("Resolved platform from host mapping", "host", host, "platform", p);
    return p;
  }
  // The prober's answer is returned as is, Unknown included.
  p = probe(host, timeout);
  logger::Debug("Probing result", "host", host, "platform", p);
  return p;
}

}  // namespace kov::detect
