#pragma once
// Shared fixture of the application-object tests: a hermetic environment,
// the session the App is built for (what the global flags would fill), and
// the App's outside operations
// replaced by recording fakes (credential checks, tool tokens, git
// credentials, adapter creation).
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/connection.hpp"
#include "authstore/auth_store.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/writer.hpp"
#include "logger/logger.hpp"
#include "support/mock_platform.hpp"
#include "support/repo_dir.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::app {

// Puts the logger back as it was before the test.
class LoggerGuard {
 public:
  ~LoggerGuard() {
    logger::SetOutput(nullptr);
    logger::SetLevel(logger::LevelInfo);
    logger::SetFormat("text");
  }
};

using testing::RepoDir;

struct CreatedAdapter {
  std::string platform, host, apiBase, token, user;
};

class AppTest : public ::testing::Test {
 public:
  // The construction's own lines go to a file of the fixture rather than
  // into the test's output.
  AppTest() { session->LogFile = env.root() + "/kov.log"; }

  // Accounts: the plaintext account file's content.
  void writeAuth(const std::string& yaml) { env.writeFile("data/auth.yml", yaml, 0600); }

  // The App's operations with fakes for everything that would reach a
  // platform, a tool or git's credential store. Fields left empty by a test
  // keep these fakes; set real ones where a test wants them.
  appDeps fakeDeps() {
    appDeps d;
    d.loadAuth = [this] {
      loadAuthCalls++;
      return authstore::LoadAuthWithoutKeyring();
    };
    d.loadAuthWithoutKeyring = [this] {
      loadAuthWithoutKeyringCalls++;
      return authstore::LoadAuthWithoutKeyring();
    };
    d.detectCredentialHelper = [this] {
      helperDetections++;
      return std::optional<nativeauth::CredentialHelperInfo>();
    };
    d.resolveEnvironmentToken = [this](const models::PlatformType& platform, bool platformVariables) {
      envAsks.push_back(platform.str() + (platformVariables ? " with its variables" : ""));
      return resolveEnvironmentToken(platform, platformVariables);
    };
    d.fillGitCredential = [this](const core::Context& ctx, const std::string& host, const std::string& protocol,
                                 const std::string& user) -> core::Result<gitcred::Credential> {
      gitAsks.push_back(protocol + " " + host + " " + user);
      EXPECT_TRUE(ctx.Deadline().has_value());
      auto it = gitCreds.find(protocol + " " + user);
      if (it == gitCreds.end()) return core::NewError("no password/token found in git credentials");
      return it->second;
    };
    d.validatePlatformCredential = [this](const core::Context&, const models::PlatformType& platform,
                                          const std::string& host, const std::string& apiBase,
                                          const std::string& token) -> core::Result<std::string> {
      validated.push_back(token);
      if (PublicHostOf(platform).empty()) {
        return core::Errorf("credential validation is unsupported for platform %s", platform);
      }
      auto it = logins.find(token);
      if (it == logins.end()) return core::NewError("GET " + apiBase + "/user: 401 Bad credentials");
      return it->second;
    };
    d.newPlatformAdapter = [this](const models::PlatformType& platform, const std::string& host,
                                  const std::string& apiBase, const std::string& token,
                                  const std::string& user) -> core::Result<PlatformPtr> {
      created.push_back({platform.str(), host, apiBase, token, user});
      return PlatformPtr(std::make_shared<testing::MockPlatform>(platform, host));
    };
    d.detectPlatform = [this](const detect::RemoteInfo& remote, const config::Config*, core::Duration timeout) {
      probes.push_back(remote.Host + " " + timeout.String());
      return models::PlatformType(probeAnswer);
    };
    auto& n = d.nativeAuth;
    n.getGHAuthTokenForHost = [this](const std::string& host, const std::string& user) -> core::Result<std::string> {
      nativeAsks.push_back("gh " + host + " " + user);
      return tokenOr(ghTokens, user, "failed to get token from gh CLI: exit status 1");
    };
    n.getGlabAuthToken = [this](const std::string& host) -> core::Result<std::string> {
      nativeAsks.push_back("glab " + host);
      return tokenOr(glabTokens, "", "failed to get token from glab CLI: exit status 1");
    };
    n.getGlabCurrentUser = [this](const std::string& host) -> core::Result<std::string> {
      nativeAsks.push_back("glab-user " + host);
      if (glabUser.empty()) return core::NewError("no authenticated GitLab user found for host " + host);
      return glabUser;
    };
    n.getTeaAuthToken = [this](const std::string& host) -> core::Result<std::string> {
      nativeAsks.push_back("tea " + host);
      return tokenOr(teaTokens, "", "no matching tea login found for host " + host);
    };
    n.getTeaAuthTokenForLogin = [this](const std::string& host, const std::string& login) -> core::Result<std::string> {
      nativeAsks.push_back("tea " + host + " " + login);
      return tokenOr(teaTokens, login, "no matching tea login found for host " + host);
    };
    n.getBitbucketTokenForHost = [this](const std::string& host) -> core::Result<std::string> {
      nativeAsks.push_back("bitbucket " + host);
      return tokenOr(bitbucketTokens, "", "no Bitbucket CLI available, set BITBUCKET_TOKEN environment variable");
    };
    n.getGHHosts = [this] {
      hostLookups.push_back("gh");
      return core::Result<Strings>(ghHosts);
    };
    n.getGlabHosts = [this] {
      hostLookups.push_back("glab");
      return core::Result<Strings>(glabHosts);
    };
    n.getTeaHosts = [this] {
      hostLookups.push_back("tea");
      return core::Result<Strings>(teaHosts);
    };
    n.getBitbucketHostsFromEnv = [] { return Strings{}; };
    return d;
  }

  // An App built as the command line builds it, on the fakes, with its
  // debug log collected in `log`.
  AppPtr build(std::optional<config::Config> cfg = config::DefaultConfig(), appDeps d = {}, bool forTUI = false) {
    appDeps deps = fakeDeps();
    // Entries the test set win over the fakes.
    auto take = [](auto& mine, auto& theirs) {
      if (theirs) mine = theirs;
    };
    take(deps.loadConfig, d.loadConfig);
    take(deps.loadAuth, d.loadAuth);
    take(deps.loadAuthWithoutKeyring, d.loadAuthWithoutKeyring);
    take(deps.detectCurrentRepository, d.detectCurrentRepository);
    take(deps.parseRemotes, d.parseRemotes);
    take(deps.detectPlatform, d.detectPlatform);
    take(deps.validatePlatformCredential, d.validatePlatformCredential);
    take(deps.newPlatformAdapter, d.newPlatformAdapter);
    take(deps.fillGitCredential, d.fillGitCredential);
    take(deps.resolvePlatformForHost, d.resolvePlatformForHost);
    take(deps.resolveEnvironmentToken, d.resolveEnvironmentToken);
    take(deps.newSpinner, d.newSpinner);
    auto a = newAppWithDeps(core::Context::Background(), std::move(cfg), forTUI, std::move(deps), session);
    if (!a) throw std::runtime_error(a.err().what());
    logger::SetOutput(log);
    logger::SetLevel(logger::LevelDebug);
    logger::SetFormat("text");
    return *a;
  }

  // The App pointed at a host and platform, as detection would leave it.
  AppPtr at(const std::string& host, const std::string& platform, std::optional<config::Config> cfg = config::DefaultConfig()) {
    auto a = build(std::move(cfg));
    a->SetHost(host);
    a->SetPlatform(models::PlatformType(platform));
    return a;
  }

  static std::vector<std::string> describe(const std::vector<authCandidate>& cands) {
    std::vector<std::string> out;
    for (const auto& c : cands) {
      out.push_back(c.source + " " + c.secret + " " + c.account + (c.strict ? " strict" : "") +
                    (c.loginMustMatch ? " must-match" : ""));
    }
    return out;
  }

  static core::Result<std::string> tokenOr(const std::map<std::string, std::string>& m, const std::string& key,
                                           const std::string& err) {
    auto it = m.find(key);
    if (it == m.end()) return core::NewError(err);
    return it->second;
  }

  bool logHas(const std::string& text) const { return log->str().find(text) != std::string::npos; }
  // The first log line holding text; empty when none does.
  std::string logLine(const std::string& text) const {
    for (const auto& line : core::Split(log->str(), "\n")) {
      if (line.find(text) != std::string::npos) return line;
    }
    return "";
  }

  testing::TempEnv env;
  LoggerGuard loggerGuard;
  // The choices of the user, as the command line fills them from its flags.
  SessionPtr session = std::make_shared<Session>();
  std::shared_ptr<core::StringWriter> log = std::make_shared<core::StringWriter>();

  // Fakes' data and records.
  std::map<std::string, std::string> logins;  // secret -> login; others fail validation
  std::vector<std::string> validated;         // secrets in the order they were checked
  std::map<std::string, gitcred::Credential> gitCreds;  // "protocol user" -> answer
  std::vector<std::string> gitAsks;
  std::map<std::string, std::string> ghTokens, glabTokens, teaTokens, bitbucketTokens;  // account ("" none) -> token
  std::string glabUser;
  Strings ghHosts, glabHosts, teaHosts;
  std::vector<std::string> nativeAsks;
  std::vector<CreatedAdapter> created;
  std::vector<std::string> probes;
  std::string probeAnswer = "unknown";
  int loadAuthCalls = 0, loadAuthWithoutKeyringCalls = 0;
  int helperDetections = 0;  // git credential helper detections
  std::vector<std::string> envAsks;  // environment token lookups
  std::vector<std::string> hostLookups;  // the tools' host lists read
};

}  // namespace kov::app
