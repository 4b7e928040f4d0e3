/*
 * Checks loading and saving the configuration file. Load reads the first config file found in the
 * config directory and decodes it as YAML, matching keys regardless of case and converting scalars
 * leniently. It then overlays the file's values onto DefaultConfig key by key. Save validates
 * before writing, then writes every key in sorted order, creating the directory when it is
 * missing. Each case runs under a TempEnv whose config directory is a scratch tree, so reads and
 * writes stay inside it.
 */
#include <gtest/gtest.h>

#include "support/hostile_yaml.hpp"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "config/config.hpp"
#include "core/fs.hpp"
#include "support/temp_env.hpp"

namespace kov::config {
namespace {

using testing::ReadFileOrEmpty;
using testing::TempEnv;

// DefaultConfig's Platforms is an empty, non-nil list, and Save of the defaults writes it as
// platforms: [].
TEST(Load, NoFileGivesDefaults) {
  TempEnv env;
  env.set("KOV_CONFIG_DIR", env.root() + "/missing/dir");
  auto cfg = Load();
  ASSERT_TRUE(cfg) << cfg.err().what();
  EXPECT_EQ(*cfg, DefaultConfig());
  EXPECT_EQ(cfg->Defaults.Output, "table");
  EXPECT_EQ(cfg->Defaults.Remote, "origin");
  EXPECT_EQ(cfg->Defaults.Color, "auto");
  EXPECT_EQ(cfg->Defaults.Prompt, "enabled");
  EXPECT_EQ(cfg->Defaults.Editor + cfg->Defaults.Browser + cfg->Defaults.Pager, "");
  EXPECT_TRUE(cfg->Polish.CacheEnabled);
  EXPECT_EQ(cfg->Polish.CacheSize, 1000);
  EXPECT_EQ(cfg->Polish.CacheTTL, "5m");
  EXPECT_EQ(cfg->Polish.MaxRetries, 3);
  EXPECT_EQ(cfg->Polish.RetryDelay, "100ms");
  EXPECT_TRUE(cfg->Polish.ShowProgress && cfg->Polish.ShowColors);
  EXPECT_FALSE(cfg->Platforms.IsNil());
  EXPECT_TRUE(cfg->Platforms.empty());
  EXPECT_TRUE(cfg->Aliases.empty());
}

// Each case applies expect to a copy of the defaults and compares whole configs, so any field a
// case does not name must keep its default.
TEST(Load, FileValuesWinKeyByKey) {
  struct Case {
    const char* name;
    std::string yaml;
    std::function<void(Config&)> expect;  // changes applied to the defaults
  };
  // cache_enabled: false on its own takes effect. Yet a polish section where every value is zero,
  // false or empty loads as though it were absent.
  const Case cases[] = {
      {"only output", "defaults:\n  output: json\n", [](Config& c) { c.Defaults.Output = "json"; }},
      {"only cache flag", "polish:\n  cache_enabled: false\n", [](Config& c) { c.Polish.CacheEnabled = false; }},
      {"all polish zero means defaults",
       "polish:\n  cache_enabled: false\n  cache_size: 0\n  cache_ttl: \"\"\n  max_retries: 0\n  retry_delay: \"\"\n"
       "  show_progress: false\n  show_colors: false\n",
       [](Config&) {}},
      {"keys without regard to case, aliases lower-cased",
       "Defaults:\n  OUTPUT: yaml\nALIASES:\n  CO: pr checkout\n  Ls: repo list\n",
       [](Config& c) {
         // Section and field names match in any case, and alias keys are lower-cased in the
         // result, so CO becomes co.
         c.Defaults.Output = "yaml";
         c.Aliases = {{"co", "pr checkout"}, {"ls", "repo list"}};
       }},
      {"unknown keys ignored", "extra: 1\ndefaults:\n  shell: zsh\n  remote: upstream\n",
       [](Config& c) { c.Defaults.Remote = "upstream"; }},
      {"lenient conversion",
       "defaults:\n  editor: 42\npolish:\n  cache_size: \"200\"\n  show_colors: \"false\"\n  max_retries: true\n"
       "  cache_ttl: 10\n",
       [](Config& c) {
         // Scalars convert across types: the number 42 becomes the string 42, the quoted 200 the
         // int 200, the string false the bool false, true the int 1, and 10 the string 10.
         c.Defaults.Editor = "42";
         c.Polish.CacheSize = 200;
         c.Polish.ShowColors = false;
         c.Polish.MaxRetries = 1;
         c.Polish.CacheTTL = "10";
       }},
      {"platforms", "platforms:\n  - host: git.example.com\n    type: gitlab\n    api_url: https://git.example.com/api/v4\n"
                    "  - Host: gitea.example.com\n    TYPE: gitea\n    auth: token\n",
       [](Config& c) {
         // Platform fields fill in the order host, type, api_url, auth, and any field left out
         // stays empty.
         c.Platforms = {{"git.example.com", "gitlab", "https://git.example.com/api/v4", ""},
                        {"gitea.example.com", "gitea", "", "token"}};
       }},
      {"null sections and values keep defaults", "defaults:\npolish:\n  cache_size: ~\nplatforms:\naliases:\n",
       [](Config&) {}},
      {"empty file", "", [](Config&) {}},
  };
  for (const auto& c : cases) {
    TempEnv env;
    env.writeFile("config/config.yaml", c.yaml);
    auto want = DefaultConfig();
    c.expect(want);
    auto got = Load();
    ASSERT_TRUE(got) << c.name << ": " << got.err().what();
    EXPECT_EQ(*got, want) << c.name;
  }
}

// A YAML syntax error carries a line number. A document that is not a map fails at the top level.
// Field decode errors are collected across the whole file under a count prefix. 9.3e18 is just
// above the int64 maximum of about 9.22e18, so like 1.5e300 and -.inf it is refused rather than
// truncated. Deep nesting and excessive aliasing stop at fixed limits.
TEST(Load, Failures) {
  const std::pair<std::string, std::string> cases[] = {
      {"defaults: [unclosed\n", "yaml: line 1: did not find expected ',' or ']'"},
      {"- a\n- b\n", "yaml: unmarshal errors:\n  line 1: cannot unmarshal !!seq into map[string]interface {}"},
      {"polish:\n  cache_size: lots\n  show_colors: maybe\n",
       "2 error(s) decoding:\n\n* cannot parse 'polish.cache_size' as int: strconv.ParseInt: parsing \"lots\": invalid "
       "syntax\n* cannot parse 'polish.show_colors' as bool: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {"defaults: text\n", "1 error(s) decoding:\n\n* 'defaults' expected a map, got 'string'"},
      {"defaults:\n  output: [a]\n",
       "1 error(s) decoding:\n\n* 'defaults.output' expected type 'string', got unconvertible type '[]interface {}'"},
      // A float no int64 holds is refused, never converted.
      {"polish:\n  cache_size: 1.5e300\n  max_retries: -.inf\n",
       "2 error(s) decoding:\n\n* cannot parse 'polish.cache_size' as int: strconv.ParseInt: parsing \"1.5e300\": value "
       "out of range\n* cannot parse 'polish.max_retries' as int: strconv.ParseInt: parsing \"-.inf\": value out of range"},
      {"polish:\n  cache_size: 9.3e18\n", "1 error(s) decoding:\n\n* cannot parse 'polish.cache_size' as int: "
                                          "strconv.ParseInt: parsing \"9.3e18\": value out of range"},
      {testing::DeeplyNestedYAML("defaults"), "yaml: line 1: exceeded max depth of 1000"},
      {testing::AliasBombYAML("polish"), "yaml: document contains excessive aliasing"},
  };
  for (const auto& [yaml, want] : cases) {
    TempEnv env;
    env.writeFile("config/config.yaml", yaml);
    auto got = Load();
    ASSERT_FALSE(got) << yaml;
    EXPECT_EQ(got.err().what(), want);
    // LoadSafe answers with the defaults instead.
    EXPECT_EQ(LoadSafe(), DefaultConfig());
  }
}

TEST(Load, UnreadableFileFails) {
  // Permission bits do not stop root from reading, so the unreadable case can only be shown as
  // another user.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempEnv env;
  // Mode 0000 leaves the file with no read permission for its owner.
  auto path = env.writeFile("config/config.yaml", "defaults: {}\n", 0000);
  auto got = Load();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.err().what(), "open " + path + ": permission denied");
}

// When both exist, config.yaml is preferred over config.yml.
TEST(Load, FileSearchOrder) {
  TempEnv env;
  env.writeFile("config/config.yml", "defaults:\n  output: csv\n");
  env.writeFile("config/config.yaml", "defaults:\n  output: xml\n");
  EXPECT_EQ(Load()->Defaults.Output, "xml");

  TempEnv env2;
  // A JSON document is read as YAML; saving writes config.yaml beside it.
  env2.writeFile("config/config.json", R"({"defaults": {"output": "json"}, "aliases": {"X": "y"}})");
  auto cfg = Load();
  ASSERT_TRUE(cfg) << cfg.err().what();
  EXPECT_EQ(cfg->Defaults.Output, "json");
  // The upper-case alias key X in the JSON is lower-cased to x, as with YAML input.
  EXPECT_EQ(cfg->Aliases.at("x"), "y");
  ASSERT_FALSE(Save(*cfg));
  EXPECT_TRUE(core::FileExists(env2.configDir() + "/config.yaml"));
  // Save leaves config.json in place with its content.
  EXPECT_NE(ReadFileOrEmpty(env2.configDir() + "/config.json").find("json"), std::string::npos);
  // config.json still comes first.
  EXPECT_EQ(Load()->Defaults.Output, "json");

  // A directory named config.yaml is passed over, so Load falls through to the extensionless
  // config file.
  TempEnv env3;
  env3.writeFile("config/config", "defaults:\n  output: yaml\n");
  ::mkdir((env3.configDir() + "/config.yaml").c_str(), 0755);  // a directory is not a file
  EXPECT_EQ(Load()->Defaults.Output, "yaml");
}

// Moving KOV_DATA_DIR does not change where Load looks for the config file.
TEST(Load, ConfigDirDoesNotFollowDataDir) {
  TempEnv env;
  env.writeFile("config/config.yaml", "defaults:\n  output: json\n");
  env.set("KOV_DATA_DIR", env.root() + "/elsewhere");
  EXPECT_EQ(Load()->Defaults.Output, "json");
}

// Save creates the missing parent directories with mode 0755 and the file with 0644. It writes
// every key, even empty ones, with sections and keys in alphabetical order and four-space
// indentation.
TEST(Save, WritesEveryKeyInOrder) {
  TempEnv env;
  env.set("KOV_CONFIG_DIR", env.root() + "/new/kov");
  ASSERT_FALSE(Save(DefaultConfig()));
  struct stat st{};
  ASSERT_EQ(::stat((env.root() + "/new/kov").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  std::string path = env.root() + "/new/kov/config.yaml";
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(ReadFileOrEmpty(path),
            "aliases: {}\n"
            "defaults:\n"
            "    browser: \"\"\n"
            "    color: auto\n"
            "    editor: \"\"\n"
            "    output: table\n"
            "    pager: \"\"\n"
            "    prompt: enabled\n"
            "    remote: origin\n"
            "platforms: []\n"
            "polish:\n"
            "    cache_enabled: true\n"
            "    cache_size: 1000\n"
            "    cache_ttl: 5m\n"
            "    max_retries: 3\n"
            "    retry_delay: 100ms\n"
            "    show_colors: true\n"
            "    show_progress: true\n");
}

// Strings that YAML could read as another type are quoted, as the auth value true shows, so Load
// gives back an equal config. The alias key yes and a cache_size of 0, set among other polish
// values, also load back unchanged.
TEST(Save, RoundTrip) {
  TempEnv env;
  auto cfg = DefaultConfig();
  cfg.Defaults.Output = "json";
  cfg.Defaults.Editor = "nvim";
  cfg.Polish.CacheSize = 0;
  cfg.Polish.ShowColors = false;
  cfg.Platforms.push_back({"git.example.com:8443", "gitlab", "https://git.example.com:8443/api/v4", "true"});
  cfg.Aliases = {{"co", "pr checkout"}, {"yes", "no"}};
  ASSERT_FALSE(Save(cfg));
  auto text = ReadFileOrEmpty(env.configDir() + "/config.yaml");
  EXPECT_NE(text.find("platforms:\n    - api_url: https://git.example.com:8443/api/v4\n      auth: \"true\"\n"
                      "      host: git.example.com:8443\n      type: gitlab\n"),
            std::string::npos)
      << text;
  auto back = Load();
  ASSERT_TRUE(back) << back.err().what();
  EXPECT_EQ(*back, cfg);
}

// Validation runs before anything is written, so the invalid color leaves the old file byte for
// byte.
TEST(Save, InvalidRecordOrFailedWriteLeavesFileAlone) {
  TempEnv env;
  auto path = env.writeFile("config/config.yaml", "defaults:\n  output: json\n");
  auto cfg = DefaultConfig();
  cfg.Defaults.Color = "rainbow";
  auto err = Save(cfg);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "config validation failed: invalid color mode: rainbow (valid: auto, always, never)");
  EXPECT_EQ(ReadFileOrEmpty(path), "defaults:\n  output: json\n");

  // A write that fails half-way (the file size limit, which holds for root
  // too) leaves the old file and no temporary file behind.
  struct rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  // SIGXFSZ is ignored so that exceeding the size limit makes the write return an error instead of
  // killing the test process. The old limit and handler are restored right after Save.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tiny = old;
  // Sixteen bytes is less than the serialised defaults, so the write stops part-way.
  tiny.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  err = Save(DefaultConfig());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(err);
  EXPECT_EQ(ReadFileOrEmpty(path), "defaults:\n  output: json\n");
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(env.configDir())) ++entries;
  // The single entry is the original config.yaml.
  EXPECT_EQ(entries, 1);
}

// Both the URL query and the stored git.example.com/ reduce to the same host, so they match.
// Stored hosts keep their case, so other.example.com misses Other.example.com. An empty query
// matches the first entry with an empty host. A miss returns a default Platform and false.
TEST(FindPlatformByHost, NormalisedExactMatch) {
  Config c = DefaultConfig();
  c.Platforms = {{"", "gitea", "", "first-empty"},
                 {"git.example.com/", "gitlab", "", ""},
                 {"Other.example.com", "github", "", ""}};
  auto [p, found] = c.FindPlatformByHost("https://git.example.com/group/repo");
  EXPECT_TRUE(found);
  EXPECT_EQ(p.Type, "gitlab");
  EXPECT_FALSE(c.FindPlatformByHost("other.example.com").second);
  auto [e, foundEmpty] = c.FindPlatformByHost("");
  EXPECT_TRUE(foundEmpty);
  EXPECT_EQ(e.Auth, "first-empty");
  auto [none, missing] = c.FindPlatformByHost("nowhere.example");
  EXPECT_FALSE(missing);
  EXPECT_EQ(none, Platform{});
}

}  // namespace
}  // namespace kov::config
