#pragma once
// Fake command-line tools (gh, glab, tea, git-credential-..., anything) for
// tests: a shell script in the TempEnv's bin/ that records every call (argv,
// chosen environment variables, standard input) and answers with canned
// output and exit status.
//
//   FakeTool gh(env, "gh");
//   gh.on({"auth", "token"}, "gho_secret\n");
//   gh.on({"--version"}, "gh version 2.40.0\n");
//   gh.otherwise("", 1, "unknown command\n");
//   gh.recordEnv({"GH_HOST", "GH_TOKEN"});
//   ... code under test ...
//   EXPECT_EQ(gh.calls()[0].args, (std::vector<std::string>{"auth", "token"}));
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/temp_env.hpp"

namespace kov::testing {

struct ToolCall {
  std::vector<std::string> args;           // without the program name
  std::map<std::string, std::string> env;  // the recorded variables that were set
  std::string stdinData;                   // when readStdin() was asked for
};

class FakeTool {
 public:
  // Writes a script that answers nothing and exits 0.
  FakeTool(TempEnv& env, std::string name);

  // Answers calls whose arguments begin with prefix (word by word); the
  // first rule added that matches answers.
  FakeTool& on(const std::vector<std::string>& prefix, const std::string& out, int exitCode = 0,
               const std::string& err = "");
  // The answer when no rule matches.
  FakeTool& otherwise(const std::string& out, int exitCode = 0, const std::string& err = "");
  // Sleeps this long before every answer (for deadline tests).
  FakeTool& sleep(std::chrono::seconds d);
  FakeTool& recordEnv(const std::vector<std::string>& names);
  FakeTool& readStdin(bool on = true);

  std::vector<ToolCall> calls() const;
  std::string path() const { return path_; }

 private:
  struct Rule {
    std::vector<std::string> prefix;
    std::string out, err;
    int exitCode = 0;
  };
  void write();

  TempEnv& env_;
  std::string name_, path_, dataDir_;
  std::vector<Rule> rules_;
  Rule fallback_;
  std::vector<std::string> envNames_;
  bool readStdin_ = false;
  long sleepSeconds_ = 0;
};

}  // namespace kov::testing
