// Building the application object: logging from the flags, configuration,
// account store and printer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app_support.hpp"
#include "output/format.hpp"

namespace kov::app {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Builds the App directly through newAppWithDeps and takes only the test's config, account-store
// and printer operations; every other operation stays the fixture's fake.
class Construction : public AppTest {
 protected:
  // withoutKeyring goes in the place build calls forTUI; with true the store is read through
  // loadAuthWithoutKeyring. A cfg of nullopt makes the App load its configuration through
  // loadConfig.
  core::Result<AppPtr> make(appDeps d = {}, bool withoutKeyring = false,
                            std::optional<config::Config> cfg = std::nullopt) {
    auto deps = fakeDeps();
    if (d.loadConfig) deps.loadConfig = d.loadConfig;
    if (d.loadAuth) deps.loadAuth = d.loadAuth;
    if (d.loadAuthWithoutKeyring) deps.loadAuthWithoutKeyring = d.loadAuthWithoutKeyring;
    if (d.newPrinter) deps.newPrinter = d.newPrinter;
    return newAppWithDeps(core::Context::Background(), std::move(cfg), withoutKeyring, deps, session);
  }
};

// Parses each newline-separated line as one JSON value. A trailing newline adds no empty entry,
// because start then moves past the end; empty text gives an empty list.
std::vector<nlohmann::json> jsonLines(const std::string& text) {
  std::vector<nlohmann::json> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    out.push_back(nlohmann::json::parse(text.substr(start, nl - start)));
    start = nl + 1;
  }
  return out;
}

TEST_F(Construction, JSONOutputMeansJSONLogLinesOnStandardError) {
  writeAuth("hosts: {}\n");
  // With no log file the log lines go to standard error, where CaptureStderr collects them.
  session->LogFile = "";
  session->Output = "json";
  CaptureStdout();
  CaptureStderr();
  auto a = make();
  auto out = GetCapturedStdout();
  auto err = GetCapturedStderr();
  ASSERT_TRUE(a) << a.err().what();
  EXPECT_EQ(out, "");
  std::vector<std::string> msgs;
  for (const auto& line : jsonLines(err)) msgs.push_back(line["msg"]);
  EXPECT_EQ(msgs, (std::vector<std::string>{"Application initializing", "Configuration loaded",
                                            "Auth configuration loaded", "Application initialized"}));
  // Each JSON log line carries its level under log_level in upper case.
  EXPECT_EQ(jsonLines(err)[0]["log_level"], "INFO");
}

TEST_F(Construction, LogLevelFromTheFlags) {
  struct Case {
    std::string level;
    bool verbose;
    logger::LogLevel want;
  };
  // An explicit level wins over verbose: "warn" with verbose gives Warn. Verbose only turns an
  // empty level into Debug. "DEBUG" in capitals gives Info, the same as no level at all, while
  // "debug" gives Debug.
  const Case cases[] = {
      {"", false, logger::LevelInfo},  {"", true, logger::LevelDebug},  {"DEBUG", false, logger::LevelInfo},
      {"warn", true, logger::LevelWarn}, {"error", false, logger::LevelError}, {"debug", false, logger::LevelDebug},
  };
  session->LogFile = env.root() + "/levels.log";
  for (const auto& c : cases) {
    session->LogLevel = c.level;
    session->Verbose = c.verbose;
    ASSERT_TRUE(make());
    EXPECT_EQ(logger::Default().Level(), c.want) << c.level << " " << c.verbose;
  }
}

TEST_F(Construction, LogFileIsAppendedTo) {
  std::string path = env.root() + "/kov.log";
  env.writeFile("kov.log", "earlier line\n", 0600);
  std::string fresh = env.root() + "/fresh.log";
  session->LogFile = fresh;
  session->LogFormat = "text";
  CaptureStderr();
  // The first build creates fresh.log; the second opens the existing kov.log and appends after its
  // earlier line.
  ASSERT_TRUE(make());
  session->LogFile = path;
  ASSERT_TRUE(make());
  // Both builds log only to their files, so nothing reaches standard error.
  EXPECT_EQ(GetCapturedStderr(), "");
  logger::SetOutput(nullptr);
  auto text = testing::ReadFileOrEmpty(path);
  EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
  EXPECT_NE(text.find("Application initialized"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put straight back. The new
  // file must have mode 0644 less the umask bits; a umask of 022 leaves 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~static_cast<unsigned>(mask));

  // A log file whose directory does not exist makes the construction fail.
  session->LogFile = env.root() + "/missing/dir/kov.log";
  auto failed = make();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.err().what().rfind("failed to open log file: ", 0), 0u) << failed.err().what();
}

TEST_F(Construction, ConfigurationAndAccountStore) {
  int configLoads = 0;
  appDeps d;
  d.loadConfig = [&]() -> core::Result<config::Config> {
    configLoads++;
    return core::NewError("yaml: line 3: mapping values are not allowed");
  };
  auto failed = make(d);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.err().what(), "failed to load config: yaml: line 3: mapping values are not allowed");

  // A configuration handed in is not loaded.
  auto given = config::DefaultConfig();
  // A handed-in configuration skips loadConfig, so the count stays at the one from the failed call
  // above.
  given.Defaults.Editor = "vi";
  auto a = make(d, false, given);
  ASSERT_TRUE(a);
  EXPECT_EQ(configLoads, 1);
  EXPECT_EQ((*a)->GetConfig()->Defaults.Editor, "vi");

  // An account store that cannot be read is no failure.
  d.loadConfig = nullptr;
  d.loadAuth = []() -> core::Result<AuthPtr> { return core::NewError("decrypt failed"); };
  auto noStore = make(d);
  ASSERT_TRUE(noStore);
  EXPECT_FALSE((*noStore)->GetAuthConfig());
  // The warning goes to the fixture's kov.log, set in the AppTest constructor, together with the
  // loader's own error text.
  auto logged = testing::ReadFileOrEmpty(env.root() + "/kov.log");
  EXPECT_NE(logged.find("WARN"), std::string::npos) << logged;
  EXPECT_NE(logged.find("Auth configuration not available or invalid"), std::string::npos) << logged;
  EXPECT_NE(logged.find("decrypt failed"), std::string::npos) << logged;
  // Building alone connects nothing: there is no adapter, host or platform yet.
  EXPECT_FALSE((*noStore)->GetAdapter());
  EXPECT_EQ((*noStore)->GetHost(), "");
  EXPECT_EQ((*noStore)->GetPlatform().str(), "");
}

TEST_F(Construction, KeychainOnlyForTheCommandLine) {
  writeAuth("hosts: {}\n");
  // Each build loads the store once, through the keyring loader when the flag is false and through
  // the other loader when it is true.
  ASSERT_TRUE(make({}, false));
  EXPECT_EQ(loadAuthCalls, 1);
  EXPECT_EQ(loadAuthWithoutKeyringCalls, 0);
  ASSERT_TRUE(make({}, true));
  EXPECT_EQ(loadAuthCalls, 1);
  EXPECT_EQ(loadAuthWithoutKeyringCalls, 1);
}

TEST_F(Construction, PrinterFormat) {
  std::vector<std::string> formats;
  appDeps d;
  d.newPrinter = [&](const std::string& format, std::shared_ptr<core::Writer> w, bool color) {
    formats.push_back(format + (color ? " color" : " plain"));
    EXPECT_EQ(w, core::Stdout());
    return output::NewPrinter(format, w, color);
  };
  auto cfg = config::DefaultConfig();
  cfg.Defaults.Output = "yaml";
  session->Output = "";
  // With an empty session Output the configuration's default, yaml, is used; csv and table come
  // from the session.
  ASSERT_TRUE(make(d, false, cfg));
  session->Output = "csv";
  ASSERT_TRUE(make(d, false, cfg));
  session->Output = "table";
  session->NoColor = true;
  ASSERT_TRUE(make(d, false, cfg));
  session->NoColor = false;
  // Color is off in all three cases here, including the two where NoColor is false.
  EXPECT_EQ(formats, (std::vector<std::string>{"yaml plain", "csv plain", "table plain"}));
}

TEST_F(Construction, TheDefaultsWork) {
  // The real loaders in the hermetic environment: no files yet.
  auto cli = NewForCLI(core::Context::Background());
  ASSERT_TRUE(cli) << cli.err().what();
  EXPECT_TRUE((*cli)->GetConfig());
  EXPECT_TRUE((*cli)->GetPrinter());
  auto tui = NewForTUI(core::Context::Background());
  ASSERT_TRUE(tui) << tui.err().what();
}

}  // namespace
}  // namespace kov::app
