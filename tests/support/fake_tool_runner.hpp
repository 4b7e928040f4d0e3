#pragma once
// A stand-in for a platform tool's runner (cliwrapper::ToolRunner): records
// each command line with the environment set at the time, and answers by
// argument prefix, with output or with a failure worded like the real
// runner's ("CLI execution failed: exit status 1 (stderr: ...)").
//
//   auto gh = std::make_shared<FakeToolRunner>();
//   gh->on({"project", "view"}, R"({"id":"PVT_1","number":3})");
//   gh->fail({"project", "item-edit"}, "GraphQL: missing required scopes");
#include <memory>
#include <string>
#include <vector>

#include "cliwrapper/tool_runner.hpp"
#include "core/gofmt.hpp"

namespace kov::testing {

class FakeToolRunner : public cliwrapper::ToolRunner {
 public:
  struct Call {
    std::vector<std::string> args;
    std::vector<std::string> env;  // what SetEnv gave last
  };

  FakeToolRunner& on(std::vector<std::string> prefix, std::string out) {
    rules_.push_back({std::move(prefix), std::move(out), ""});
    return *this;
  }
  FakeToolRunner& fail(std::vector<std::string> prefix, std::string stderrText) {
    rules_.push_back({std::move(prefix), "", std::move(stderrText)});
    return *this;
  }

  core::Result<std::string> Execute(const core::Context&, const std::vector<std::string>& args) override {
    calls.push_back({args, env});
    for (const auto& r : rules_) {
      if (args.size() >= r.prefix.size() && std::equal(r.prefix.begin(), r.prefix.end(), args.begin())) {
        if (!r.err.empty()) {
          return core::Errorf("CLI execution failed: %w (stderr: %s)", core::NewError("exit status 1"), r.err);
        }
        return r.out;
      }
    }
    return core::Errorf("CLI execution failed: %w (stderr: %s)", core::NewError("exit status 1"),
                        "unknown command");
  }
  bool IsAvailable() override {
    availabilityChecks++;
    return available;
  }
  void SetEnv(std::vector<std::string> e) override {
    setEnvCalls++;
    env = std::move(e);
  }

  // The command lines, in order.
  std::vector<std::vector<std::string>> commandLines() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& c : calls) out.push_back(c.args);
    return out;
  }

  bool available = true;
  int availabilityChecks = 0;
  int setEnvCalls = 0;
  std::vector<std::string> env;
  std::vector<Call> calls;

 private:
  struct Rule {
    std::vector<std::string> prefix;
    std::string out, err;
  };
  std::vector<Rule> rules_;
};

}  // namespace kov::testing
