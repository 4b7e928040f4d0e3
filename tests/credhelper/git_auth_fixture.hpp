#pragma once
// What the tests of the git credential helper, the git set-up and the
// doctor share: a hermetic environment with its own global git
// configuration and account file, seams swapped for the test and put back,
// and the platforms' tools answering "not logged in" unless a test says
// otherwise.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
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
  GitAuthTest()
      : gh_(nativeauth::GetGHAuthTokenForHost, [](const std::string&, const std::string&) -> core::Result<std::string> {
          return core::NewError("gh: not logged in");
        }),
        ghUser_(nativeauth::GetGHCurrentUser,
                [](const std::string&) -> core::Result<std::string> { return core::NewError("gh: not logged in"); }),
        glab_(nativeauth::GetGlabAuthToken,
              [](const std::string&) -> core::Result<std::string> { return core::NewError("glab: not logged in"); }),
        glabUser_(nativeauth::GetGlabCurrentUser,
                  [](const std::string&) -> core::Result<std::string> { return core::NewError("glab: not logged in"); }),
        ghHosts_(nativeauth::GetGHHosts, [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); }),
        glabHosts_(nativeauth::GetGlabHosts,
                   [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); }),
        teaHosts_(nativeauth::GetTeaHosts,
                  [] { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); }),
        teaNames_(nativeauth::GetTeaLoginNames,
                  [](const std::string&) { return core::Result<std::vector<std::string>>(std::vector<std::string>{}); }),
        teaToken_(nativeauth::GetTeaAuthTokenForLogin,
                  [](const std::string& host, const std::string&) -> core::Result<std::string> {
                    return core::Errorf("no matching tea login found for host %s", host);
                  }) {}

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

 private:
  Swap<decltype(nativeauth::GetGHAuthTokenForHost)> gh_;
  Swap<decltype(nativeauth::GetGHCurrentUser)> ghUser_;
  Swap<decltype(nativeauth::GetGlabAuthToken)> glab_;
  Swap<decltype(nativeauth::GetGlabCurrentUser)> glabUser_;
  Swap<decltype(nativeauth::GetGHHosts)> ghHosts_;
  Swap<decltype(nativeauth::GetGlabHosts)> glabHosts_;
  Swap<decltype(nativeauth::GetTeaHosts)> teaHosts_;
  Swap<decltype(nativeauth::GetTeaLoginNames)> teaNames_;
  Swap<decltype(nativeauth::GetTeaAuthTokenForLogin)> teaToken_;
};

}  // namespace kov::credhelper
