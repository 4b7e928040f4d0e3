#pragma once
// The built kov run in a git working copy whose origin points at a fake
// GitHub, GitLab, Gitea, Forgejo or Bitbucket on 127.0.0.1. kov reaches the
// fake through the configuration: a `platforms` entry for the fake's host and
// port with the platform type and the fake's API address.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "support/fake_bitbucket.hpp"
#include "support/fake_gitea.hpp"
#include "support/fake_github.hpp"
#include "support/fake_gitlab.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::testing {

// Whether part stands anywhere in text.
inline bool has(const std::string& text, const std::string& part) { return core::Contains(text, part); }

class ForgeE2E : public ::testing::Test {
 protected:
  using Words = std::vector<std::string>;

  ForgeE2E() : repoDir_(env.root() + "/work") {
    git({"init", "-q", "-b", "main", repoDir_});
  }

  // Points the working copy and the configuration at a fake GitHub serving
  // owner/repo.
  void useGitHub(FakeGitHub& gh, const std::string& owner = "o", const std::string& repo = "r") {
    host_ = gh.server().hostPort();
    gh.addRepo(owner, repo);
    configure("github", gh.apiURL(), owner, repo);
  }
  // The same for a fake GitLab serving group/repo.
  void useGitLab(FakeGitLab& gl, const std::string& path = "group/proj") {
    host_ = gl.server().hostPort();
    gl.addProject(path);
    auto slash = path.rfind('/');
    configure("gitlab", gl.apiURL(), path.substr(0, slash), path.substr(slash + 1));
  }

  // The same for a fake Gitea or Forgejo serving owner/repo.
  void useGitea(FakeGitea& gt, const std::string& owner = "alice", const std::string& repo = "repo") {
    host_ = gt.server().hostPort();
    if (!gt.hasRepo(owner, repo)) gt.addRepo(owner, repo);
    configure(gt.kind() == FakeGitea::Kind::Forgejo ? "forgejo" : "gitea", gt.baseURL(), owner, repo);
  }
  // The same for a fake Bitbucket serving workspace/repo.
  void useBitbucket(FakeBitbucket& bb, const std::string& workspace = "bob", const std::string& repo = "repo") {
    host_ = bb.server().hostPort();
    bb.addRepo(workspace, repo);
    configure("bitbucket", bb.apiURL(), workspace, repo);
  }

  // A stored account of the fake's host, made its active account.
  void storeAccount(const std::string& user, const std::string& token, const std::string& platform) {
    env.writeFile("data/auth.yml",
                  "hosts:\n  " + host_ + ":\n    token: " + token + "\n    user: " + user + "\n    platform: " +
                      platform + "\nactiveaccounts:\n  " + host_ + ": " + user + "\n",
                  0600);
  }

  // Runs kov in the working copy; extra NAME=value entries go into its
  // environment.
  RunResult kov(const Words& args, const std::string& input = "", const Words& extraEnv = {}) {
    return RunKov(args, runOptions(input, extraEnv));
  }
  // kov() on a call stack of stackKiB KiB (ulimit -s), as a small stack
  // limit leaves it; killed by a signal, its exit code is -1.
  RunResult kovOnStack(std::size_t stackKiB, const Words& args) {
    Words argv = {"bash", "-c", "ulimit -s " + std::to_string(stackKiB) + " && exec \"$0\" \"$@\"", KovBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    return kov::testing::Run(argv, runOptions("", {}));
  }

  // How kov runs: in the working copy, with the variables every run gets.
  RunOptions runOptions(const std::string& input, const Words& extraEnv) const {
    RunOptions o;
    o.cwd = repoDir_;
    o.input = input;
    o.extraEnv = extraEnv;
    o.extraEnv.insert(o.extraEnv.end(), env_.begin(), env_.end());
    return o;
  }

  // Variables every run gets (a platform token).
  void alwaysSet(const std::string& entry) { env_.push_back(entry); }

  const std::string& host() const { return host_; }
  const std::string& repoDir() const { return repoDir_; }

  // Standard error without the logger's lines (text lines start with the
  // time, JSON lines are objects).
  static std::string withoutLogLines(const std::string& err) {
    static const std::regex logLine(R"(^(\d{4}-\d\d-\d\dT\S+ (DEBUG|INFO|WARN|ERROR) |\{"level":).*)");
    std::string out;
    std::size_t pos = 0;
    while (pos < err.size()) {
      auto end = err.find('\n', pos);
      std::string line = err.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      if (!std::regex_match(line, logLine)) out += line + (end == std::string::npos ? "" : "\n");
      if (end == std::string::npos) break;
      pos = end + 1;
    }
    return out;
  }

  // The part of an error run's standard error before the usage text.
  static std::string errorText(const std::string& err) {
    auto clean = withoutLogLines(err);
    return clean.substr(0, clean.find("Usage:\n"));
  }

  // A command refused before it did anything: exit status 1, nothing on
  // standard output, "Error: <error>" on standard error.
  static void expectRefused(const RunResult& r, const std::string& error) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(has(errorText(r.err), "Error: " + error + "\n")) << r.err;
  }

  // Status lines of the spinners with their colour codes and line
  // rewrites taken out.
  static std::string plain(std::string text) {
    static const std::regex codes("\x1b\\[[0-9;]*m|\r");
    return std::regex_replace(text, codes, "");
  }

  // "METHOD path" of each request, without the API prefix.
  template <class Fake>
  static Words sent(const Fake& fake) {
    Words out;
    for (const auto& r : fake.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  // The same for the requests from the index `from` on, without the
  // credential checks ("GET /user") among them.
  template <class Fake>
  static Words sentAfterCheck(const Fake& fake, std::size_t from) {
    Words out;
    auto all = sent(fake);
    for (auto i = from; i < all.size(); ++i) {
      if (all[i] != "GET /user") out.push_back(all[i]);
    }
    return out;
  }

  std::string gitConfigValue(const std::string& key) {
    auto r = testing::Run({"git", "config", "--global", "--get", key});
    return r.out.empty() ? "" : r.out.substr(0, r.out.find_last_not_of('\n') + 1);
  }

  TempEnv env;

 private:
  void configure(const std::string& type, const std::string& apiURL, const std::string& owner,
                 const std::string& repo) {
    env.writeFile("config/config.yaml", "platforms:\n  - host: " + host_ + "\n    type: " + type +
                                            "\n    api_url: " + apiURL + "\n");
    git({"-C", repoDir_, "remote", "add", "origin", "http://" + host_ + "/" + owner + "/" + repo + ".git"});
  }

  static void git(Words args) { (void)Git(std::move(args)); }

  std::string repoDir_;
  std::string host_;
  Words env_;
};

}  // namespace kov::testing
