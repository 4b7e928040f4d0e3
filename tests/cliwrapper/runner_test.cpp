// The tool runner: argv and extra environment reach the child, output and
// failures come back as the wrappers expect, a run past its limit is killed,
// JSON answers are decoded strictly, and the --version probe neither takes
// the extra environment nor waits on a hanging tool.
#include <gtest/gtest.h>

#include "cliwrapper/cliwrapper.hpp"
#include "cliwrapper/decode.hpp"
#include "process/process.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;

// Shared context without a deadline; only the test that passes WithTimeout narrows it.
const core::Context bg = core::Context::Background();

// Shortens the availability probe for the test's life.
class ProbeTimeoutGuard {
 public:
  // Saves the process-wide ProbeTimeout and sets the shorter one; the destructor puts the saved
  // value back so later tests see the usual probe deadline.
  explicit ProbeTimeoutGuard(core::Duration d) : saved_(ProbeTimeout) { ProbeTimeout = d; }
  ~ProbeTimeoutGuard() { ProbeTimeout = saved_; }

 private:
  core::Duration saved_;
};

// A small record for the JSON decoding tests; its defaults stay when a key is absent.
struct Item {
  std::int64_t number = 0;
  std::string title;
  bool draft = false;
};
// A missing or null number keeps 0, a number that is not an integer raises DecodeError with a
// readable message, and title and draft rely on get<> throwing for a wrong type.
void from_json(const Json& j, Item& v) {
  decode::requireObject(j, "an item");
  if (j.contains("number") && !j["number"].is_null()) {
    if (!j["number"].is_number_integer()) throw DecodeError("number is not an integer");
    v.number = j["number"].get<std::int64_t>();
  }
  if (j.contains("title")) v.title = j["title"].get<std::string>();
  if (j.contains("draft")) v.draft = j["draft"].get<bool>();
}

// The recorded argv must match byte for byte, spaces, quotes and shell syntax included, which
// shows the arguments reach the tool as separate words and no shell reads them. The defaults are a
// 30-second timeout and no extra environment.
TEST(CLIExecutor, RunsWithArgumentsAndReturnsTheOutputUnchanged) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"pr", "list"}, "[]\n");
  auto exec = NewCLIExecutor(gh.path());
  EXPECT_EQ(exec->BinaryPath(), gh.path());
  EXPECT_EQ(exec->Timeout(), core::Second * 30);
  EXPECT_TRUE(exec->Env().empty());

  auto out = exec->Execute(bg, {"pr", "list", "--title", "two words", "--body", "it's \"quoted\"; $(not run)"});
  ASSERT_TRUE(out) << out.err().what();
  EXPECT_EQ(*out, "[]\n");
  auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Strings{"pr", "list", "--title", "two words", "--body", "it's \"quoted\"; $(not run)"}));

  // A bare name is looked up on PATH (the fixture's bin/ comes first).
  auto byName = NewCLIExecutor("gh")->Execute(bg, {"pr", "list"});
  ASSERT_TRUE(byName) << byName.err().what();
  EXPECT_EQ(*byName, "[]\n");
}

// Added variables replace inherited ones of the same name and leave the rest inherited; SetEnv({})
// returns to plain inheritance for later runs.
TEST(CLIExecutor, ExtraEnvironmentReplacesInheritedVariables) {
  TempEnv env;
  env.set("GH_HOST", "inherited.example.com");
  env.set("GH_TOKEN", "inherited-token");
  FakeTool gh(env, "gh");
  gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  auto exec = NewCLIExecutor(gh.path());

  ASSERT_TRUE(exec->Execute(bg, {"one"}));
  exec->SetEnv({"GH_HOST=ghe.example.com", "GH_ENTERPRISE_TOKEN=secret"});
  ASSERT_TRUE(exec->Execute(bg, {"two"}));
  exec->SetEnv({});
  ASSERT_TRUE(exec->Execute(bg, {"three"}));

  auto calls = gh.calls();
  ASSERT_EQ(calls.size(), 3u);
  using Env = std::map<std::string, std::string>;
  EXPECT_EQ(calls[0].env, (Env{{"GH_HOST", "inherited.example.com"}, {"GH_TOKEN", "inherited-token"}}));
  EXPECT_EQ(calls[1].env, (Env{{"GH_HOST", "ghe.example.com"},
                               {"GH_TOKEN", "inherited-token"},
                               {"GH_ENTERPRISE_TOKEN", "secret"}}));
  // After SetEnv({}) the third run sees exactly what the first one did.
  EXPECT_EQ(calls[2].env, calls[0].env);
}

// The tool prints JSON and still exits 1; the error must quote only standard error, drop standard
// output, and stay an ExitError that still reports the exit code.
TEST(CLIExecutor, FailuresCarryTheStandardErrorOnly) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"pr", "view"}, "{\"number\": 1}\n", 1, "GraphQL: Could not resolve to a PullRequest\n");
  auto exec = NewCLIExecutor(gh.path());

  auto out = exec->Execute(bg, {"pr", "view", "1"});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.err().what(),
            "CLI execution failed: exit status 1 (stderr: GraphQL: Could not resolve to a PullRequest\n)");
  auto exit = core::As<process::ExitError>(out.err());
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->ExitCode(), 1);

  // A path that does not exist fails with the same prefix and an empty stderr part, so callers can
  // treat both failures alike.
  auto missing = NewCLIExecutor(env.root() + "/nowhere/gh")->Execute(bg, {"pr", "list"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.err().what().rfind("CLI execution failed: ", 0), 0u) << missing.err().what();
  EXPECT_NE(missing.err().what().find("(stderr: )"), std::string::npos) << missing.err().what();
}

// The executor's own 200 ms limit must stop a tool that would sleep 30 seconds, and the error must
// match DeadlineExceeded under the usual prefix.
TEST(CLIExecutor, ARunPastItsLimitIsKilled) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.sleep(std::chrono::seconds(30)).otherwise("too late\n");
  auto exec = NewCLIExecutor(gh.path());
  exec->SetTimeout(core::Millisecond * 200);

  auto start = std::chrono::steady_clock::now();
  auto out = exec->Execute(bg, {"pr", "create"});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(out);
  EXPECT_TRUE(core::Is(out.err(), core::DeadlineExceeded())) << out.err().what();
  EXPECT_EQ(out.err().what().rfind("CLI execution failed: ", 0), 0u) << out.err().what();
  EXPECT_LT(took, std::chrono::seconds(10));

  // A tool stopped at its deadline is not started again in this run: the
  // next run fails at once, and not as a time-out (nothing ran).
  out = exec->Execute(bg, {"pr", "list"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(core::As<tools::HungToolError>(out.err())) << out.err().what();
  EXPECT_FALSE(core::Is(out.err(), core::DeadlineExceeded())) << out.err().what();
  EXPECT_EQ(out.err().what(), "CLI execution failed: \"gh\" did not answer in time earlier; not asked again (stderr: )");
  // Only the first run was recorded, so the second never started the tool.
  EXPECT_EQ(gh.calls().size(), 1u);

  // The caller's own deadline counts as well.
  FakeTool glab(env, "glab");
  glab.sleep(std::chrono::seconds(30));
  auto other = NewCLIExecutor(glab.path());
  // The executor allows 30 seconds while the context allows 200 ms; the run must end at the
  // shorter of the two.
  other->SetTimeout(core::Second * 30);
  out = other->Execute(bg.WithTimeout(core::Millisecond * 200), {"mr", "create"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(core::Is(out.err(), core::DeadlineExceeded())) << out.err().what();
}

// ExecuteJSON and ExecuteJSONSlice return an error value, falsy on success, and fill the given
// object.
TEST(CLIExecutor, DecodesJSONAnswersStrictly) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.on({"one"}, R"({"number": 7, "title": "Fix", "unknown": [1, 2]})");
  gh.on({"list"}, R"([{"number": 1, "title": "a"}, {"number": 2, "draft": true}])");
  gh.on({"empty-array"}, "[]");
  gh.on({"empty"}, "");
  gh.on({"wrong-type"}, R"([{"number": "1"}])");
  gh.on({"object"}, R"({"number": 1})");
  gh.on({"broken"}, R"({"number": )");
  auto exec = NewCLIExecutor(gh.path());

  Item one;
  // The unknown key is ignored rather than failing the decode.
  ASSERT_FALSE(exec->ExecuteJSON(bg, one, {"one"}));
  EXPECT_EQ(one.number, 7);
  EXPECT_EQ(one.title, "Fix");

  std::vector<Item> list;
  ASSERT_FALSE(exec->ExecuteJSONSlice(bg, list, {"list"}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].title, "a");
  EXPECT_TRUE(list[1].draft);

  // The list is filled beforehand so the test shows that an empty answer replaces its contents
  // rather than appending to them.
  list = {Item{}};
  ASSERT_FALSE(exec->ExecuteJSONSlice(bg, list, {"empty-array"}));
  EXPECT_TRUE(list.empty());

  struct Case {
    std::string answer;
    bool slice;
    std::string prefix;
  };
  // Empty output fails both decoders, a string number fails through DecodeError, an object fails
  // where an array is wanted, and truncated JSON fails the single decode; the prefix tells which
  // decoder failed.
  const Case cases[] = {
      {"empty", true, "failed to parse JSON array: "},
      {"empty", false, "failed to parse JSON output: "},
      {"wrong-type", true, "failed to parse JSON array: "},
      {"object", true, "failed to parse JSON array: "},
      {"broken", false, "failed to parse JSON output: "},
  };
  for (const auto& c : cases) {
    core::Error err;
    if (c.slice) {
      std::vector<Item> items;
      err = exec->ExecuteJSONSlice(bg, items, {c.answer});
    } else {
      Item item;
      err = exec->ExecuteJSON(bg, item, {c.answer});
    }
    ASSERT_TRUE(err) << c.answer;
    EXPECT_EQ(err.what().rfind(c.prefix, 0), 0u) << c.answer << ": " << err.what();
    // Something must follow the prefix, naming the cause.
    EXPECT_GT(err.what().size(), c.prefix.size()) << c.answer;
    // The JSON library's own exception tag must not leak into the message.
    EXPECT_EQ(err.what().find("[json.exception"), std::string::npos) << err.what();
    // The underlying error stays reachable through Unwrap.
    EXPECT_TRUE(err.Unwrap()) << c.answer;
  }

  // A run that fails is the runner's error, not a decoding one.
  gh.on({"fails"}, "[]", 2, "nope\n");
  std::vector<Item> items;
  auto err = exec->ExecuteJSONSlice(bg, items, {"fails"});
  EXPECT_EQ(err.what(), "CLI execution failed: exit status 2 (stderr: nope\n)");
}

// The version text is trimmed of leading spaces and trailing blank lines, and its inner line break
// is kept.
TEST(CLIExecutor, AvailabilityAndVersion) {
  TempEnv env;
  FakeTool gh(env, "gh");
  gh.recordEnv({"GH_TOKEN"});
  gh.on({"--version"}, "  gh version 2.23.0 (2023-02-21)\nhttps://github.com/cli/cli/releases/tag/v2.23.0\n\n");
  auto exec = NewCLIExecutor(gh.path());
  exec->SetEnv({"GH_TOKEN=secret"});
  EXPECT_TRUE(exec->IsAvailable());
  auto v = exec->GetVersion();
  ASSERT_TRUE(v) << v.err().what();
  EXPECT_EQ(*v, "gh version 2.23.0 (2023-02-21)\nhttps://github.com/cli/cli/releases/tag/v2.23.0");
  // The probe runs without the extra environment.
  for (const auto& call : gh.calls()) {
    EXPECT_EQ(call.args, (Strings{"--version"}));
    EXPECT_TRUE(call.env.empty());
  }

  FakeTool broken(env, "gh-broken");
  broken.on({"--version"}, "", 1, "broken\n");
  exec = NewCLIExecutor(broken.path());
  EXPECT_FALSE(exec->IsAvailable());
  v = exec->GetVersion();
  ASSERT_FALSE(v);
  // Unlike Execute's errors, this message carries the exit status but not the tool's standard
  // error.
  EXPECT_EQ(v.err().what(), "failed to get version: exit status 1");

  EXPECT_FALSE(NewCLIExecutor(env.root() + "/nowhere/gh")->IsAvailable());

  // A tool that hangs on --version counts as unavailable once the probe's
  // short deadline passes.
  ProbeTimeoutGuard shorter(core::Millisecond * 200);
  // A script that never answers "--version"; with the 200 ms probe deadline set above, IsAvailable
  // must return false well within 10 seconds.
  env.writeScript("hangs", "#!/bin/sh\nsleep 30\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(NewCLIExecutor(env.binDir() + "/hangs")->IsAvailable());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
}  // namespace kov::cliwrapper
