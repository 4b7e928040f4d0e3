#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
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

// Creates a file after a while, or at once when it goes out of scope.
class ReleaseLater {
 public:
  ReleaseLater(std::string path, std::chrono::seconds after)
      : path_(std::move(path)), thread_([this, after] {
          std::unique_lock lock(mu_);
          cv_.wait_for(lock, after, [this] { return done_; });
          (void)core::WriteFileAtomic(path_, "", 0600);  // created already or not: either is fine
        }) {}
  ~ReleaseLater() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::string path_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

TEST(OpenBrowser, StartsTheOpenerWithoutWaitingAndReapsIt) {
  testing::TempEnv env;
  std::string log = env.root() + "/opened", release = env.root() + "/release";
  // The opener runs until the test releases it.
  env.writeScript("xdg-open", "#!/bin/sh\nprintf '%s|%s|%s' \"$$\" \"$#\" \"$1\" > " + log + ".tmp\nmv " + log +
                                  ".tmp " + log + "\nwhile [ ! -e " + release + " ]; do sleep 0.05; done\n");
  const std::string url = "https://example.test/o/r?a=1&b=$(touch pwned);x";
  // Should OpenBrowser wait for the opener, the opener is released after a
  // while so that the test fails instead of hanging.
  ReleaseLater safety(release, 10s);
  auto err = OpenBrowser(url);
  // OpenBrowser came back while the opener was still waiting to be released.
  EXPECT_FALSE(core::FileExists(release));
  ASSERT_FALSE(err) << err.what();

  ASSERT_TRUE(eventually([&] { return core::FileExists(log); }));
  std::string got = *core::ReadFile(log);
  auto bar = got.find('|');
  std::string pid = got.substr(0, bar);
  EXPECT_EQ(got.substr(bar), "|1|" + url);  // one argument, exactly the URL, no shell
  EXPECT_FALSE(core::FileExists("pwned"));
  (void)core::WriteFileAtomic(release, "", 0600);  // the opener may end now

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

namespace kov::util {
namespace {

TEST(OpenBrowser, OpensWebAddressesOnly) {
  testing::TempEnv env;
  std::string log = env.root() + "/opened";
  env.writeScript("xdg-open", "#!/bin/sh\necho \"$1\" >> " + log + "\n");
  struct Case {
    std::string url, error;  // empty error: accepted by the check
  } cases[] = {
      {"https://example.test/o/r", ""},
      {"HTTP://example.test:8080/", ""},
      {"file:///etc/passwd", "refusing to open \"file:///etc/passwd\": only http and https addresses are opened"},
      {"javascript:alert(1)", "refusing to open \"javascript:alert(1)\": only http and https addresses are opened"},
      {"smb://share.test/x", "refusing to open \"smb://share.test/x\": only http and https addresses are opened"},
      {"vscode://open?x=1", "refusing to open \"vscode://open?x=1\": only http and https addresses are opened"},
      {"/etc/passwd", "refusing to open \"/etc/passwd\": only http and https addresses are opened"},
      {"https:///no-host", "refusing to open \"https:///no-host\": not a URL"},
      {"https://bad%zz.test/", "refusing to open \"https://bad%zz.test/\": not a URL"},
      {"", "refusing to open \"\": not a URL"},
  };
  for (const auto& c : cases) {
    auto err = CheckWebAddress(c.url);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.url << ": " << err.what();
      continue;
    }
    ASSERT_TRUE(err) << c.url;
    EXPECT_EQ(err.what(), c.error);
    // The same refusal from the opener, which then starts nothing.
    auto opened = OpenBrowser(c.url);
    ASSERT_TRUE(opened) << c.url;
    EXPECT_EQ(opened.what(), c.error);
  }
  // A web address opens: once the opener has written it down, it is the only
  // address the opener ever got. The opener's ">>" makes the file before
  // echo writes the line: only a whole line is read.
  ASSERT_FALSE(OpenBrowser("https://example.test/sentinel"));
  ASSERT_TRUE(eventually([&] { return testing::ReadFileOrEmpty(log).ends_with('\n'); }, 60s));
  EXPECT_EQ(testing::ReadFileOrEmpty(log), "https://example.test/sentinel\n");
}

}  // namespace
}  // namespace kov::util
