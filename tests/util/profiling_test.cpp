/*
 * Tests StartProfiling and StopProfiling, whose four flags turn on, in order, the CPU, memory,
 * blocking and trace profiles; these are written to cpu.prof, mem.prof, block.prof and trace.out
 * in the working directory. The fixture runs each test inside a temporary directory, so these
 * relative names never reach the real one. TearDown stops profiling before restoring the
 * directory, so a test that ends early does not leave a profile running into the next test.
 * ProfileRegion marks timed spans, and only Blocking regions reach the block profile.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/fs.hpp"
#include "support/temp_env.hpp"
#include "util/profiling.hpp"

namespace kov::util {
namespace {

using namespace std::chrono_literals;

// Runs each test in a temporary working directory.
class Profiling : public ::testing::Test {
 protected:
  void SetUp() override {
    char buf[4096];
    // getcwd fails with null if the path does not fit in 4096 bytes; the ASSERT then ends SetUp
    // before any chdir.
    ASSERT_NE(::getcwd(buf, sizeof buf), nullptr);
    saved_ = buf;
    ASSERT_EQ(::chdir(env_.root().c_str()), 0);
  }
  void TearDown() override {
    StopProfiling();
    ASSERT_EQ(::chdir(saved_.c_str()), 0);
  }
  // A missing file reads as "<missing>", so an equality check fails with a readable value instead
  // of an empty one.
  static std::string read(const char* name) { return core::ReadFile(name).value_or("<missing>"); }
  // WriteFileAtomic reports success as a false value; the file gets mode 0644.
  static void put(const char* name, const char* text) { ASSERT_FALSE(core::WriteFileAtomic(name, text, 0644)); }

  testing::TempEnv env_;
  std::string saved_;
};

TEST_F(Profiling, CPUWritesAPprofProfileAndLeavesOtherFilesAlone) {
  // Stale files for the three profiles not asked for; they must survive untouched.
  put("mem.prof", "old mem");
  put("block.prof", "old block");
  put("trace.out", "old trace");
  ASSERT_FALSE(StartProfiling(true, false, false, false));
  // Spins for 50 ms so the CPU sampler has time to fire; volatile makes each increment a real
  // write, so the loop keeps doing work the whole time.
  auto end = std::chrono::steady_clock::now() + 50ms;
  volatile std::uint64_t x = 0;
  while (std::chrono::steady_clock::now() < end) x = x + 1;
  StopProfiling();

  std::string cpu = read("cpu.prof");
  // Five header words: 40 bytes where pointers are 8 bytes wide.
  ASSERT_GE(cpu.size(), 5 * sizeof(std::uintptr_t));
  // The legacy pprof header: 0, 3 header words, version 0, the sampling
  // period in microseconds, 0.
  std::uintptr_t words[5];
  // memcpy avoids reading words through a possibly misaligned pointer into the string's bytes.
  std::memcpy(words, cpu.data(), sizeof words);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 3u);
  EXPECT_EQ(words[2], 0u);
  // Only a positive sampling period is required, not a particular value.
  EXPECT_GT(words[3], 0u);
  EXPECT_EQ(words[4], 0u);
  // The files that were not asked for are untouched.
  EXPECT_EQ(read("mem.prof"), "old mem");
  EXPECT_EQ(read("block.prof"), "old block");
  EXPECT_EQ(read("trace.out"), "old trace");
}

TEST_F(Profiling, HeapBlockingAndTrace) {
  put("cpu.prof", "old cpu");
  ASSERT_FALSE(StartProfiling(false, true, true, true));
  // All three files exist from the start.
  EXPECT_TRUE(core::FileExists("mem.prof"));
  EXPECT_TRUE(core::FileExists("block.prof"));
  EXPECT_TRUE(core::FileExists("trace.out"));
  {
    // outer has the default kind and must stay out of the block profile. The trace expects wait
    // before outer, which is the order in which the two are destroyed.
    ProfileRegion outer("list pull requests");
    ProfileRegion wait("wait for \"git\"", ProfileRegion::Kind::Blocking);
    std::this_thread::sleep_for(5ms);
  }
  // A region on another thread must be recorded as well.
  std::thread([] { ProfileRegion r("worker", ProfileRegion::Kind::Blocking); }).join();
  StopProfiling();
  {
    ProfileRegion after("after stop", ProfileRegion::Kind::Blocking);  // not recorded
  }

  std::string mem = read("mem.prof");
  EXPECT_NE(mem.find("in_use_bytes: "), std::string::npos) << mem;
  EXPECT_NE(mem.find("VmRSS:"), std::string::npos) << mem;
  EXPECT_NE(mem.find("<malloc version="), std::string::npos) << mem;

  std::string block = read("block.prof");
  EXPECT_NE(block.find("context switches: "), std::string::npos) << block;
  // Each blocking region is entered once, so a padded count of 1 must appear.
  EXPECT_NE(block.find("       1  "), std::string::npos) << block;
  // Region names appear raw, with their quotes unescaped, and each ends a line.
  EXPECT_NE(block.find("wait for \"git\"\n"), std::string::npos) << block;
  EXPECT_NE(block.find("worker\n"), std::string::npos) << block;
  EXPECT_EQ(block.find("list pull requests"), std::string::npos) << block;  // not a blocking region
  EXPECT_EQ(block.find("after stop"), std::string::npos) << block;

  // parse throws on text that is not JSON, which fails the test.
  auto trace = nlohmann::json::parse(read("trace.out"));
  std::vector<std::string> names;
  for (const auto& e : trace["traceEvents"]) {
    names.push_back(e["name"]);
    // Only complete ("X") events carry a timestamp and a duration; the other events are checked by
    // name alone.
    if (e["ph"] == "X") {
      EXPECT_TRUE(e["ts"].is_number());
      EXPECT_TRUE(e["dur"].is_number());
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"process_name", "kov", "wait for \"git\"", "list pull requests",
                                             "worker"}));
  EXPECT_EQ(read("cpu.prof"), "old cpu");
}

TEST_F(Profiling, FailureNamesTheProfileAndKeepsEarlierOnesRunning) {
  // A directory at block.prof makes opening the file fail with EISDIR.
  ASSERT_EQ(::mkdir("block.prof", 0755), 0);  // cannot be replaced by a file
  auto err = StartProfiling(false, true, true, true);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "could not create block profile: " + core::PathError("open", "block.prof", EISDIR));
  // Profiles start in order and stop at the first failure, so trace, which comes after block, is
  // never created.
  EXPECT_FALSE(core::FileExists("trace.out"));  // never reached
  // The memory profile started before the failure keeps running and is written on stop.
  StopProfiling();
  EXPECT_NE(read("mem.prof").find("in_use_bytes"), std::string::npos);

  // A fresh subdirectory, so mem.prof can be a directory there while the file from the first half
  // stays in the parent.
  ASSERT_EQ(::mkdir("sub", 0755), 0);
  ASSERT_EQ(::chdir("sub"), 0);
  ASSERT_EQ(::mkdir("mem.prof", 0755), 0);
  err = StartProfiling(false, true, false, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "could not create memory profile: " + core::PathError("open", "mem.prof", EISDIR));
}

TEST_F(Profiling, NeverWritesThroughALink) {
  put("target", "keep me");
  // trace.out starts as a symlink; afterwards it must be a regular file of its own, with the
  // link's target unchanged.
  ASSERT_EQ(::symlink("target", "trace.out"), 0);
  ASSERT_FALSE(StartProfiling(false, false, false, true));
  StopProfiling();
  EXPECT_EQ(read("target"), "keep me");
  struct stat st{};
  ASSERT_EQ(::lstat("trace.out", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(Profiling, StopWithNothingRunningDoesNothing) {
  // Stopping without a start must create none of the four files.
  StopProfiling();
  for (const char* f : {"cpu.prof", "mem.prof", "block.prof", "trace.out"}) EXPECT_FALSE(core::FileExists(f)) << f;
}

}  // namespace
}  // namespace kov::util
