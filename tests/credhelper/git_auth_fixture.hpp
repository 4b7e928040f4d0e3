#pragma once
// What the tests of the git credential helper, the git set-up and the
// doctor share: a hermetic environment with its own global git
// configuration and account file, and a set of dependencies (deps) in which
// the platforms' tools answer "not logged in" unless a test says otherwise.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "credhelper/deps.hpp"
#include "nativeauth/nativeauth.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::credhelper {

// Replaces a function value for the life of the guard.
template <class F>
class Swap {
 public:
  Swap(F& slot, F value) : slot_(slot), saved_(std::move(slot)) { slot_ = std::move(value); }
  ~Swap() { slot_ = std::move(saved_); }
  Swap(const Swap&) = delete;
  Swap& operator=(const Swap&) = delete;

 private:
  F& slot_;
  F saved_;
};

class GitAuthTest : public ::testing::Test {
 protected:
  GitAuthTest() {
    nativeauth::Lookups& l = deps.lookups;
    l.ghAuthTokenForHost = [](const std::string&, const std::string&) -> core::Result<std::string> {
      return core::NewError("gh: not logged in");
    };
    l.ghCurrentUser = [](const std::string&) -> core::Result<std::string> { return core::NewError("gh: not logged in"); };
    l.glabAuthToken = [](const std::string&) -> core::Result<std::string> { return core::NewError("glab: not logged in"); };
    l.glabCurrentUser = [](const std::string&) -> core::Result<std::string> {
      return core::NewError("glab: not logged in");
    };
    l.ghHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); };
    l.glabHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); };
    l.teaHosts = [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); };
    l.teaLoginNames = [](const std::string&) { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); };
    l.teaAuthTokenForLogin = [](const std::string& host, const std::string&) -> core::Result<std::string> {
      return core::Errorf("no matching tea login found for host %s", host);
    };
  }

  std::string authFile() const { return env.dataDir() + "/auth.yml"; }
  void writeAuth(const std::string& yaml) { env.writeFile(authFile(), yaml, 0600); }
  std::string readAuth() const { return testing::ReadFileOrEmpty(authFile()); }

  // Runs git with the test's environment; standard output, trimmed.
  std::string git(const std::vector<std::string>& args, const std::string& input = "", int* exitCode = nullptr) {
    std::vector<std::string> argv = {"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::RunOptions o;
    o.input = input;
    auto r = testing::Run(argv, o);
    if (exitCode) *exitCode = r.exitCode;
    return std::string(core::TrimSpace(r.out));
  }
  // Every value of a global key, in order.
  std::vector<std::string> globalValues(const std::string& key) {
    std::string out = git({"config", "--global", "--get-all", key});
    if (out.empty()) return {};
    return core::Split(out, "\n");
  }

  testing::TempEnv env;
  // What the code under test reaches outside itself; a test changes the
  // members it needs and passes deps (or deps.lookups) in.
  Deps deps;
};

}  // namespace kov::credhelper
