#pragma once
// A git repository in a test's temporary directory, made the working
// directory for the life of the object.
//
//   TempEnv env;
//   RepoDir repo(env);
//   repo.remote("origin", "https://github.com/owner/repo.git");
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::testing {

class RepoDir {
 public:
  explicit RepoDir(TempEnv& env, const std::string& name = "repo") : dir_(env.root() + "/" + name) {
    char buf[4096];
    old_ = ::getcwd(buf, sizeof buf) ? buf : "/";
    git({"init", "-q", dir_});
    if (::chdir(dir_.c_str()) != 0) throw std::runtime_error("chdir");
  }
  ~RepoDir() { (void)::chdir(old_.c_str()); }
  RepoDir(const RepoDir&) = delete;
  RepoDir& operator=(const RepoDir&) = delete;

  // Runs git in the repository; a failure throws.
  void git(std::vector<std::string> args) { (void)Git(std::move(args)); }
  void remote(const std::string& name, const std::string& url) { git({"remote", "add", name, url}); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, old_;
};

}  // namespace kov::testing
