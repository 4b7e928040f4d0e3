/*
 * Tests for running child processes: capturing output, exit status and input, setting environment
 * and directory, finding programs, enforcing deadlines and output limits, and running in the
 * background. The helper sh runs a shell script under a ten-second deadline. processGone reads
 * /proc to decide whether a process has ended or only lingers as a zombie. Several tests record a
 * grandchild's pid in a temp file and then poll processGone, to show that a whole process group
 * was killed or left alone.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

#include "process/process.hpp"
#include "support/temp_env.hpp"

namespace kov::process {
namespace {

using namespace std::chrono_literals;

// extra.argv is always overwritten, so callers pass only the other settings.
Output sh(const std::string& script, Command extra = {}) {
  extra.argv = {"sh", "-c", script};
  return RunCommand(core::Context::Background().WithTimeout(core::Second * 10), extra);
}

TEST(Run, CapturesOutputsStatusAndInput) {
  // The two streams are captured apart, and a nonzero exit becomes an ExitError that carries the
  // code.
  auto out = sh("echo out; echo err >&2; exit 3");
  EXPECT_EQ(out.Stdout, "out\n");
  EXPECT_EQ(out.Stderr, "err\n");
  EXPECT_EQ(out.ExitCode, 3);
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.what(), "exit status 3");
  ASSERT_TRUE(core::As<ExitError>(out.Err));
  EXPECT_EQ(core::As<ExitError>(out.Err)->ExitCode(), 3);

  Command withInput;
  withInput.stdinData = "line one\nline two\n";
  out = sh("cat", withInput);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.ExitCode, 0);
  EXPECT_EQ(out.Stdout, "line one\nline two\n");

  // No input given: the child reads an empty input, never the terminal.
  out = sh("cat; echo done");
  // cat ends at once on the empty input, so only "done" is printed.
  EXPECT_EQ(out.Stdout, "done\n");

  // A large input the child never reads does not end this process.
  Command big;
  big.stdinData = std::string(4 << 20, 'x');
  out = sh("exit 0", big);
  // The run is still reported as a success, because the result depends only on the child's exit
  // status.
  EXPECT_TRUE(out.ok()) << out.Err.what();

  Command combined;
  // Standard error is merged into Stdout in the order written, and Stderr stays empty.
  combined.combineOutput = true;
  out = sh("echo a; echo b >&2; echo c", combined);
  EXPECT_EQ(out.Stdout, "a\nb\nc\n");
  EXPECT_EQ(out.Stderr, "");
}

TEST(Run, EnvironmentAndDirectory) {
  testing::TempEnv env;
  env.set("KOV_PROC_A", "inherited");
  env.set("KOV_PROC_B", "kept");
  env.set("KOV_PROC_C", "removed");
  Command c;
  // Entries in env override inherited values, and a later duplicate wins, so the child sees
  // exactly one KOV_PROC_A ("replaced"); unsetEnv drops inherited variables and dir sets the
  // working directory.
  c.env = {"KOV_PROC_A=first", "KOV_PROC_A=replaced", "KOV_PROC_NEW=new"};
  c.unsetEnv = {"KOV_PROC_C"};
  c.dir = env.root();
  auto out = sh("echo \"$KOV_PROC_A $KOV_PROC_B ${KOV_PROC_C-unset} $KOV_PROC_NEW\"; pwd; env | grep -c '^KOV_PROC_A='", c);
  EXPECT_EQ(out.Stdout, "replaced kept unset new\n" + env.root() + "\n1\n");
}

TEST(Run, LookupAndStartFailures) {
  testing::TempEnv env;
  // A failed lookup gives a message in the exec style and still matches ErrNotFound.
  auto out = RunCommand(core::Context::Background(), Command{{"kov-no-such-tool"}});
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.what(), "exec: \"kov-no-such-tool\": executable file not found in $PATH");
  EXPECT_TRUE(core::Is(out.Err, ErrNotFound()));

  env.writeScript("kov-fake", "#!/bin/sh\necho \"$0 $*\"\n");
  out = RunCommand(core::Context::Background(), Command{{"kov-fake", "a b", "c"}});
  // The script's $0 is the full path found in binDir, and "a b" reaches it as one argument.
  EXPECT_EQ(out.Stdout, env.binDir() + "/kov-fake a b c\n");
  EXPECT_EQ(*LookPath("kov-fake"), env.binDir() + "/kov-fake");

  // Not executable: skipped on PATH.
  env.writeFile("bin/kov-plain", "data", 0644);
  // A file without execute bits on PATH is not a match.
  EXPECT_FALSE(LookPath("kov-plain"));
  // Relative PATH entries are never searched.
  env.set("PATH", "bin:/usr/bin:/bin");
  ::chdir(env.root().c_str());
  EXPECT_FALSE(LookPath("kov-fake"));

  // An absolute path skips the lookup, so a missing file fails at start with a "fork/exec"
  // message.
  out = RunCommand(core::Context::Background(), Command{{env.root() + "/missing"}});
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.what(), "fork/exec " + env.root() + "/missing: no such file or directory");
  ::chdir("/");
}

// Treats a missing /proc entry, or a zombie, as gone; a zombie cannot be reaped here because its
// parent is not this process.
bool processGone(const std::string& pid) {
  // Gone, or a zombie waiting for a parent that is not us.
  std::ifstream stat("/proc/" + pid + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  // The state letter sits two characters after the last ')'; the program name in parentheses may
  // itself contain ')', so the search starts from the right.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(Run, DeadlineKillsTheProcessGroup) {
  testing::TempEnv env;
  std::string pidFile = env.root() + "/grandchild";
  auto ctx = core::Context::Background().WithTimeout(core::Millisecond * 300);
  auto start = std::chrono::steady_clock::now();
  auto out = RunCommand(ctx, Command{{"sh", "-c", "sleep 30 & echo $! > " + pidFile + "; echo started; sleep 30"}});
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, 10s);
  // The lower bound shows the child was not killed before the 300 ms deadline.
  EXPECT_GE(took, 250ms);
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.what(), "signal: killed");
  // The kill error also matches DeadlineExceeded, so callers can tell a timeout from a plain
  // signal.
  EXPECT_TRUE(core::Is(out.Err, core::DeadlineExceeded()));
  EXPECT_EQ(out.Stdout, "started\n");
  std::string grandchild = testing::ReadFileOrEmpty(pidFile);
  while (!grandchild.empty() && grandchild.back() == '\n') grandchild.pop_back();
  ASSERT_FALSE(grandchild.empty());
  // The background sleep shares the process group, so killing the group should end it; this polls
  // for up to 200 × 10 ms = 2 s.
  for (int i = 0; i < 200 && !processGone(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(processGone(grandchild)) << "the background sleep survived";

  // A context that has already ended starts nothing.
  out = RunCommand(ctx, Command{{"sh", "-c", "touch " + env.root() + "/ran"}});
  EXPECT_TRUE(core::Is(out.Err, core::DeadlineExceeded()));
  EXPECT_FALSE(std::ifstream(env.root() + "/ran").good());
}

// Output past the command's limit (both streams together) ends the run as
// a failure that names the program, with nothing of what was read kept; a
// child that prints without end is stopped there, its whole group killed.
TEST(Run, OutputPastTheLimitFailsTheRun) {
  testing::TempEnv env;
  struct Case {
    const char* name;
    std::string script;
    std::size_t limit;
    bool fails;
  };
  const std::string grandchild = env.root() + "/grandchild";
  const Case cases[] = {
      {"exactly the limit", "head -c 1000 /dev/zero", 1000, false},
      {"one byte more", "head -c 1001 /dev/zero", 1000, true},
      {"both streams together", "head -c 600 /dev/zero; head -c 600 /dev/zero >&2", 1000, true},
      {"a flood on standard error", "head -c 2000 /dev/zero >&2; exit 3", 1000, true},
      {"without end", "yes", 1 << 20, true},
      {"without end from a child of the child", "yes & echo $! > " + grandchild + "; wait", 1 << 20, true},
      {"without end past the default limit", "yes", MaxOutputBytes, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Command cmd{{"sh", "-c", c.script}};
    cmd.maxOutput = c.limit;
    auto out = RunCommand(core::Context::Background().WithTimeout(core::Second * 60), cmd);
    // Output of exactly the limit is allowed and kept in full.
    if (!c.fails) {
      EXPECT_TRUE(out.ok()) << out.Err.what();
      EXPECT_EQ(out.Stdout.size(), c.limit);
      continue;
    }
    ASSERT_TRUE(out.Err);
    ASSERT_TRUE(core::As<OutputLimitError>(out.Err)) << out.Err.what();
    EXPECT_FALSE(core::Is(out.Err, core::DeadlineExceeded())) << out.Err.what();
    // Limits that are whole mebibytes are shown in MiB: 1 << 20 gives "1 MiB" and 32 << 20 gives
    // "32 MiB", while 1000 gives "1000 bytes".
    std::string size = c.limit % (1 << 20) == 0 ? std::to_string(c.limit >> 20) + " MiB" : std::to_string(c.limit) + " bytes";
    EXPECT_EQ(out.Err.what(), "exec: \"sh\": output exceeds " + size);
    EXPECT_TRUE(out.Stdout.empty());
    EXPECT_TRUE(out.Stderr.empty());
  }
  // The default limit is 32 MiB.
  EXPECT_EQ(MaxOutputBytes, std::size_t{32} << 20);
  std::string pid = testing::ReadFileOrEmpty(grandchild);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  // Polls for up to 500 × 10 ms = 5 s for the backgrounded yes to be killed with its group.
  for (int i = 0; i < 500 && !processGone(pid); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(processGone(pid)) << "the printing grandchild survived";
}

TEST(Run, ChildThatLeavesADaemonBehind) {
  // Like `git credential approve` starting a credential cache daemon that
  // inherits the output pipes: the run ends with the child, and the daemon
  // is left alone.
  testing::TempEnv env;
  std::string pidFile = env.root() + "/daemon";
  auto start = std::chrono::steady_clock::now();
  auto out = RunCommand(core::Context::Background().WithTimeout(core::Second * 10),
                        Command{{"sh", "-c", "sleep 30 & echo $! > " + pidFile + "; echo done"}});
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(out.ok()) << out.Err.what();
  // The run returns when the shell exits, even though the background sleep still holds the output
  // pipes.
  EXPECT_EQ(out.Stdout, "done\n");
  std::string daemon = testing::ReadFileOrEmpty(pidFile);
  while (!daemon.empty() && daemon.back() == '\n') daemon.pop_back();
  ASSERT_FALSE(daemon.empty());
  // No deadline passed, so the group was not killed, and the sleep is still alive here.
  EXPECT_FALSE(processGone(daemon));
  ::kill(std::stoi(daemon), SIGKILL);
}

TEST(Start, BackgroundRunCanBeAwaitedOrLeft) {
  auto quick = Start(core::Context::Background(), Command{{"sh", "-c", "echo hi"}});
  // WaitFor reports whether the run finished in time, and Wait then gives its Output.
  ASSERT_TRUE(quick.WaitFor(core::Second * 10));
  EXPECT_EQ(quick.Wait().Stdout, "hi\n");

  auto slow = Start(core::Context::Background(), Command{{"sleep", "30"}});
  EXPECT_FALSE(slow.WaitFor(core::Millisecond * 100));
  slow.Cancel();
  ASSERT_TRUE(slow.WaitFor(core::Second * 10));
  auto out = slow.Wait();
  // Cancel ends the run, and its error matches Canceled.
  EXPECT_TRUE(core::Is(out.Err, core::Canceled()));

  // A runner handed in is used for the background run.
  process::Runner fake = [](const core::Context&, const Command& c) {
    Output o;
    o.Stdout = "fake " + c.argv[0];
    o.ExitCode = 0;
    return o;
  };
  // With a Runner given, Start calls it in place of launching a process, so the argv is only
  // echoed back.
  auto faked = Start(core::Context::Background(), Command{{"git", "credential", "fill"}}, fake);
  EXPECT_EQ(faked.Wait().Stdout, "fake git");

  // Left behind: the handle is dropped while the child runs on; its
  // context ends it.
  { auto left = Start(core::Context::Background().WithTimeout(core::Millisecond * 50), Command{{"sleep", "30"}}); }
}

}  // namespace
}  // namespace kov::process
