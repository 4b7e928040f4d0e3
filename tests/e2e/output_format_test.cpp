// The output format of a command: --output when given on the command line,
// else the configuration's defaults.output, else a table.
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "output/text_table.hpp"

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

// A list's titles are shortened to 40 bytes between two characters as a
// reader sees them: an emoji sequence (a rainbow flag, a family joined by
// ZWJ) is kept whole or left out whole; ASCII and CJK titles are cut as
// ever; the columns line up by the width the terminal gives each.
TEST_F(OutputFormat, TitlesAreShortenedBetweenCharacters) {
  const std::string rainbow = "🏳️‍🌈";  // 14 bytes
  const std::string family = "👨‍👩‍👧‍👦";  // 25 bytes
  struct Case {
    std::string title, shown;
  } cases[] = {
      // The cut at 37 bytes falls inside the flag: it is left out.
      {"Pride month banner for the sit" + rainbow + " update", "Pride month banner for the sit..."},
      // The flag fits before the cut: it is kept whole.
      {"New banner shows a " + rainbow + " for the month", "New banner shows a " + rainbow + " for..."},
      {"Family plan for the house" + family + " done", "Family plan for the house..."},
      {"x" + family + "abcdefghijklmnop", "x" + family + "abcdefghijk..."},
      {"Make the release notes say what changed in full", "Make the release notes say what chang..."},
      {"修复登录页面在窄屏幕上的显示问题和按钮", "修复登录页面在窄屏幕上的..."},
  };
  for (const auto& c : cases) gh.addPull("o", "r", {.title = c.title, .head = "topic"});
  auto r = kov({"pr", "list", "--limit", "10"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each row's title cell, without its padding, and where the next cell
  // starts on screen: every row's title cell is equally wide.
  std::map<std::string, std::string> titles;
  std::set<std::size_t> widths;
  for (const auto& line : core::Split(r.out, "\n")) {
    auto cells = core::Split(line, "\t");
    if (cells.size() < 3 || cells[0].empty() || cells[0][0] < '0' || cells[0][0] > '9') continue;
    widths.insert(output::DisplayWidth(cells[1]));
    std::string title = cells[1];
    while (title.ends_with(' ')) title.pop_back();
    titles[title] = cells[0];
  }
  for (const auto& c : cases) EXPECT_TRUE(titles.count(c.shown)) << c.shown << "\n" << r.out;
  EXPECT_EQ(widths.size(), 1u) << r.out;
}

}  // namespace
}  // namespace kov::testing
