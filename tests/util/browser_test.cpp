#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "core/fs.hpp"
#include "support/temp_env.hpp"
#include "util/browser.hpp"

namespace kov::util {
namespace {

using namespace std::chrono_literals;

// Waits until pred holds or the limit passes.
bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return pred();
}

TEST(OpenBrowser, StartsTheOpenerWithoutWaitingAndReapsIt) {
  testing::TempEnv env;
  std::string log = env.root() + "/opened";
  env.writeScript("xdg-open", "#!/bin/sh\nprintf '%s|%s|%s' \"$$\" \"$#\" \"$1\" > " + log + ".tmp\nmv " + log +
                                  ".tmp " + log + "\nsleep 1\n");
  const std::string url = "https://example.test/o/r?a=1&b=$(touch pwned);x";
  auto start = std::chrono::steady_clock::now();
  auto err = OpenBrowser(url);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(err) << err.what();
  EXPECT_LT(took, 500ms);  // the opener still sleeps

  ASSERT_TRUE(eventually([&] { return core::FileExists(log); }));
  std::string got = *core::ReadFile(log);
  auto bar = got.find('|');
  std::string pid = got.substr(0, bar);
  EXPECT_EQ(got.substr(bar), "|1|" + url);  // one argument, exactly the URL, no shell
  EXPECT_FALSE(core::FileExists("pwned"));

  // Once it ends it is reaped: no zombie stays behind in /proc.
  EXPECT_TRUE(eventually([&] {
    struct stat st{};
    return ::stat(("/proc/" + pid).c_str(), &st) != 0;
  }));
}

TEST(OpenBrowser, MissingOpenerIsAnError) {
  testing::TempEnv env;
  env.set("PATH", env.binDir());
  auto err = OpenBrowser("https://example.test");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "exec: \"xdg-open\": executable file not found in $PATH");
}

TEST(OpenBrowser, RefusesOptionLikeValues) {
  testing::TempEnv env;
  std::string log = env.root() + "/opened";
  env.writeScript("xdg-open", "#!/bin/sh\necho run > " + log + "\n");
  auto err = OpenBrowser("--help");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "refusing to open \"--help\": not a URL");
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(core::FileExists(log));
}

}  // namespace
}  // namespace kov::util
