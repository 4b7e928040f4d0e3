// The output format of a command: --output when given on the command line,
// else the configuration's defaults.output, else a table.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

class OutputFormat : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(gh);
    gh.addToken("ghp_out", "octocat");
    gh.addIssue("o", "r", {.title = "Broken build", .body = "It breaks"});
    gh.addPull("o", "r", {.title = "Fix the thing", .head = "fix"});
    alwaysSet("GH_TOKEN=ghp_out");
  }

  // Adds a defaults section to the working copy's config.yaml.
  void defaultOutput(const std::string& format) {
    std::string path = env.root() + "/config/config.yaml";
    env.writeFile("config/config.yaml", ReadFileOrEmpty(path) + "defaults:\n  output: " + format + "\n");
  }

  FakeGitHub gh;
};

enum class Shape { Table, JSON, YAML };

Shape shapeOf(const std::string& out) {
  if (!out.empty() && (out[0] == '[' || out[0] == '{')) {
    (void)json::parse(out);  // throws when it is not JSON after all
    return Shape::JSON;
  }
  if (out.rfind("id: ", 0) == 0 || out.rfind("- id: ", 0) == 0) return Shape::YAML;
  return Shape::Table;
}

TEST_F(OutputFormat, TheFlagThenTheConfigurationThenATable) {
  struct Case {
    const char* name;
    const char* configured;  // defaults.output; empty: no defaults section
    Words args;
    Shape want;
  };
  const Case cases[] = {
      {"nothing configured", "", {"issue", "list"}, Shape::Table},
      {"configured json", "json", {"issue", "list"}, Shape::JSON},
      {"configured yaml, a single record", "yaml", {"pr", "view", "2"}, Shape::YAML},
      {"the flag over the configuration", "json", {"issue", "list", "-o", "table"}, Shape::Table},
      {"the flag's own default value given", "yaml", {"pr", "list", "--output", "table", "--progress=false"},
       Shape::Table},
      {"the flag alone", "", {"issue", "view", "1", "-o", "json"}, Shape::JSON},
  };
  for (const auto& c : cases) {
    if (*c.configured) defaultOutput(c.configured);
    auto r = kov(c.args);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    EXPECT_EQ(shapeOf(r.out), c.want) << c.name << ":\n" << r.out;
    // Only results on standard output; nothing else on standard error.
    EXPECT_EQ(withoutLogLines(r.err), "") << c.name;
    // Back to the working copy's own configuration.
    std::string path = env.root() + "/config/config.yaml";
    std::string text = ReadFileOrEmpty(path);
    if (auto at = text.find("defaults:\n"); at != std::string::npos) {
      env.writeFile("config/config.yaml", text.substr(0, at));
    }
  }
}

TEST_F(OutputFormat, AConfiguredJSONListParses) {
  defaultOutput("json");
  auto r = kov({"issue", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto list = json::parse(r.out);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back()["Title"], "Broken build");
}

}  // namespace
}  // namespace kov::testing
