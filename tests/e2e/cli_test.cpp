// The built kov run as a user runs it: alias rewrites, help, argument and
// flag errors, unknown commands, exit statuses, hidden commands, version,
// the terminal-UI start-up without a terminal, and shell completion.
#include <gtest/gtest.h>

#include <filesystem>
#include <csignal>
#include <regex>
#include <termios.h>
#include <unistd.h>

#include "support/pty.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::testing {
namespace {

using namespace std::chrono_literals;
using Words = std::vector<std::string>;

// Only extraEnv is set; every other RunOptions field keeps its default.
RunOptions withEnv(std::vector<std::string> env) {
  RunOptions o;
  o.extraEnv = std::move(env);
  return o;
}

// The text becomes kov's standard input. An answer without a trailing newline, or an empty one,
// exercises other paths.
RunOptions withInput(std::string input) {
  RunOptions o;
  o.input = std::move(input);
  return o;
}

// GoogleTest creates a fresh Cli, and so a fresh TempEnv, for each test; kov passes opts to RunKov
// unchanged.
class Cli : public ::testing::Test {
 protected:
  RunResult kov(const Words& args, RunOptions opts = {}) { return RunKov(args, opts); }
  // The usage line that help or an error shows for a command.
  static std::string usageOf(const std::string& out) {
    // The marker "Usage:\n  " is 9 characters, so p + 9 is the first character of the usage text.
    // For "Usage:\n  kov pr list [flags]\n" the result is "kov pr list [flags]". A missing marker
    // gives "", which never equals an expected usage.
    auto p = out.find("Usage:\n  ");
    if (p == std::string::npos) return "";
    // If no newline follows, e is npos and the length wraps to a huge value, so substr returns the
    // rest of the text.
    auto e = out.find('\n', p + 9);
    return out.substr(p + 9, e - p - 9);
  }
  TempEnv env;
};

// Each alias, followed by --help, must exit 0 and show the usage of the canonical command. This
// includes group aliases such as pull-request and issues, and a global flag before the group.
TEST_F(Cli, AliasRewritesReachTheirCommands) {
  struct Case {
    Words args;
    std::string usage;
  };
  const Case cases[] = {
      {{"pr", "ls"}, "kov pr list [flags]"},
      {{"pr", "show"}, "kov pr view <number> [flags]"},
      {{"issue", "ls"}, "kov issue list [flags]"},
      {{"issue", "show"}, "kov issue view <number> [flags]"},
      {{"release", "ls"}, "kov release list [flags]"},
      {{"release", "show"}, "kov release view <tag> [flags]"},
      {{"ci", "ls"}, "kov ci list [flags]"},
      {{"ci", "show"}, "kov ci view <id> [flags]"},
      {{"repo", "ls"}, "kov repo list [owner] [flags]"},
      {{"repo", "show"}, "kov repo view [owner/repo] [flags]"},
      {{"auth", "add"}, "kov auth login [flags]"},
      {{"auth", "rm"}, "kov auth logout [flags]"},
      {{"pull-request", "ls"}, "kov pr list [flags]"},
      {{"issues", "list"}, "kov issue list [flags]"},
      {{"-v", "pr", "ls"}, "kov pr list [flags]"},
  };
  for (const auto& c : cases) {
    // args is a copy, so --help can be appended without changing the const case.
    Words args = c.args;
    args.push_back("--help");
    auto r = kov(args);
    EXPECT_EQ(r.exitCode, 0) << args[0] << " " << args[1];
    EXPECT_EQ(usageOf(r.out), c.usage) << args[0] << " " << args[1];
  }
  // One word that is a dotted key becomes the dotted value, which names no
  // command.
  auto r = kov({"pr.ls"});
  // The rewritten name "pr.list" shows up in the unknown-command error, which proves the rewrite
  // happened before lookup.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error: unknown command \"pr.list\" for \"kov\"\nRun 'kov --help' for usage.\n");
}

TEST_F(Cli, CommentReachesTheCommentCommandAndCmtsTheListing) {
  for (const std::string group : {"pr", "issue"}) {
    // comment keeps its own usage, while cmts resolves to the comments listing, for both pr and
    // issue.
    EXPECT_EQ(usageOf(kov({group, "comment", "--help"}).out), "kov " + group + " comment <number> [flags]");
    EXPECT_EQ(usageOf(kov({group, "cmts", "--help"}).out), "kov " + group + " comments <number> [flags]");
  }
}

TEST_F(Cli, HelpOfAGroupAndOfALeafGoesToStandardOutput) {
  // help pr, pr --help and a bare pr must all exit 0, write nothing to standard error and print
  // exactly the same text.
  auto byCommand = kov({"help", "pr"});
  auto byFlag = kov({"pr", "--help"});
  auto bare = kov({"pr"});
  for (const auto* r : {&byCommand, &byFlag, &bare}) {
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->err, "");
    // byFlag is compared with itself, so in effect the loop checks the other two routes against
    // it.
    EXPECT_EQ(r->out, byFlag.out);
  }
  EXPECT_NE(byFlag.out.find("Available Commands:\n  close          Close a pull request\n"), std::string::npos);
  EXPECT_NE(byFlag.out.find("\nUse \"kov pr [command] --help\" for more information about a command.\n"),
            std::string::npos);

  auto leaf = kov({"pr", "merge", "-h"});
  EXPECT_EQ(leaf.exitCode, 0);
  // The whole merge help is fixed text, global flags included. Adding, renaming or re-describing
  // any flag requires changing this string.
  EXPECT_EQ(leaf.out,
            "Merge a pull request\n"
            "\n"
            "Usage:\n"
            "  kov pr merge <number> [flags]\n"
            "\n"
            "Flags:\n"
            "      --delete-branch    delete branch after merge (default true)\n"
            "  -h, --help             help for merge\n"
            "  -m, --message string   merge commit message\n"
            "      --rebase           rebase and merge\n"
            "      --squash           squash commits\n"
            "  -y, --yes              skip confirmation\n"
            "\n"
            "Global Flags:\n"
            "      --account string      account/user to use when multiple accounts exist for a host\n"
            "      --host string         platform host (override detection)\n"
            "      --log-file string     log file path (default: stderr)\n"
            "      --log-format string   log format (json, text)\n"
            "      --log-level string    log level (debug, info, warn, error)\n"
            "      --no-color            disable colored output\n"
            "  -o, --output string       output format (table|json|yaml|xml|csv) (default \"table\")\n"
            "      --platform string     force platform type\n"
            "      --profile-block       enable block profiling (writes to block.prof)\n"
            "      --profile-cpu         enable CPU profiling (writes to cpu.prof)\n"
            "      --profile-mem         enable memory profiling (writes to mem.prof)\n"
            "      --profile-trace       enable execution trace (writes to trace.out)\n"
            "  -q, --quiet               suppress non-essential output\n"
            "  -R, --remote string       git remote to use (default: config defaults.remote or origin)\n"
            "      --repo string         owner/repo (override git remote)\n"
            "  -v, --verbose             verbose output\n");

  // A command's own flag hides the global one of the same name.
  auto download = kov({"release", "download", "--help"});
  EXPECT_NE(download.out.find("  -o, --output string   output path (default: current directory)\n"), std::string::npos);
  EXPECT_EQ(download.out.find("output format"), std::string::npos);

  auto root = kov({"--help"});
  EXPECT_EQ(root.exitCode, 0);
  // rfind(x, 0) == 0 means "starts with". The space before the first newline is part of the
  // expected text.
  EXPECT_EQ(root.out.rfind("kov is a universal CLI tool that provides a single interface for interacting \n"
                           "with GitHub, GitLab, Gitea, Forgejo, Bitbucket, and other Git hosting platforms.\n",
                           0),
            0u);
  EXPECT_NE(root.out.find("Usage:\n  kov [flags]\n  kov [command]\n"), std::string::npos);
  EXPECT_NE(root.out.find("      --setup               run guided first-time authentication setup and exit\n"),
            std::string::npos);
}

// Each case needs exit status 1, empty standard output, the error immediately followed by the
// usage, and standard error ending in a blank line.
TEST_F(Cli, ArgumentRuleAndFlagErrorsArePrintedWithTheUsage) {
  struct Case {
    Words args;
    std::string error;
  };
  const Case cases[] = {
      {{"completion"}, "accepts 1 arg(s), received 0"},
      {{"completion", "tcsh"}, "invalid argument \"tcsh\" for \"kov completion\""},
      {{"completion", "bash", "zsh"}, "accepts 1 arg(s), received 2"},
      {{"pr", "view"}, "accepts 1 arg(s), received 0"},
      {{"config", "set", "output"}, "accepts 2 arg(s), received 1"},
      {{"issue", "labels"}, "requires at least 1 arg(s), only received 0"},
      {{"repo", "create", "a", "b"}, "accepts at most 1 arg(s), received 2"},
      {{"repo", "mirror", "remove"}, "accepts 1 or 2 args, received 0"},
      {{"repo", "mirror", "remove", "a/b", "origin", "x"}, "accepts 1 or 2 args, received 3"},
      {{"pr", "list", "--bogus"}, "unknown flag: --bogus"},
      {{"pr", "list", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"pr", "list", "-l", "ten"},
       "invalid argument \"ten\" for \"-l, --limit\" flag: strconv.ParseInt: parsing \"ten\": invalid syntax"},
      {{"pr", "list", "--limit"}, "flag needs an argument: --limit"},
      {{"worker", "run", "--board", "3", "--interval", "soon"},
       "invalid argument \"soon\" for \"--interval\" flag: time: invalid duration \"soon\""},
      // Durations beyond the signed 64-bit count of nanoseconds, either way.
      {{"worker", "run", "--board", "3", "--interval=-9223372036854775808ns"},
       "invalid argument \"-9223372036854775808ns\" for \"--interval\" flag: time: invalid duration "
       "\"-9223372036854775808ns\""},
      {{"worker", "run", "--board", "3", "--interval", "9223372036854775808ns"},
       "invalid argument \"9223372036854775808ns\" for \"--interval\" flag: time: invalid duration "
       "\"9223372036854775808ns\""},
      {{"auth", "login", "-v"}, "unknown shorthand flag: 'v' in -v"},
      {{"board", "add-issue", "3"}, "required flag(s) \"issue\" not set"},
      {{"project", "move", "3", "--item-id", "X"}, "required flag(s) \"status\" not set"},
      {{"gist", "create"}, "required flag(s) \"content\", \"filename\" not set"},
      {{"ssh-key", "add", "-t", "laptop"}, "required flag(s) \"key\" not set"},
      {{"worker", "run"}, "required flag(s) \"board\" not set"},
      {{"repo", "mirror", "stray"}, "unknown repo mirror subcommand: stray"},
      {{"tui"}, "interactive terminal required"},
  };
  for (const auto& c : cases) {
    // TERM=dumb makes the tui case fail with its terminal error instead of starting.
    auto r = kov(c.args, withEnv({"TERM=dumb"}));
    // The label names the command and its first word, for failure messages.
    std::string where = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(r.exitCode, 1) << where;
    EXPECT_EQ(r.out, "") << where;
    // The error may appear anywhere in standard error, but the usage must follow it directly.
    auto at = r.err.find("Error: " + c.error + "\nUsage:\n  kov ");
    EXPECT_NE(at, std::string::npos) << where << "\n" << r.err;
    // The size check keeps substr from being called on text shorter than two characters.
    EXPECT_TRUE(r.err.size() > 2 && r.err.substr(r.err.size() - 2) == "\n\n") << where;
  }
}

TEST_F(Cli, UnknownCommandsWithAndWithoutSuggestions) {
  // A near miss lists suggestions (org and pr for prr) between blank lines before the usage hint.
  auto close = kov({"prr"});
  EXPECT_EQ(close.exitCode, 1);
  EXPECT_EQ(close.out, "");
  EXPECT_EQ(close.err,
            "Error: unknown command \"prr\" for \"kov\"\n\nDid you mean this?\n\torg\n\tpr\n\n"
            "Run 'kov --help' for usage.\n");
  // A word with no close command gets no suggestion block, and --output json does not turn the
  // error into JSON.
  auto far = kov({"xyzzy", "--output", "json"});
  EXPECT_EQ(far.exitCode, 1);
  EXPECT_EQ(far.err, "Error: unknown command \"xyzzy\" for \"kov\"\nRun 'kov --help' for usage.\n");
  // A word at the root never reaches the root's own handler.
  auto setup = kov({"--setup", "extra"});
  EXPECT_EQ(setup.exitCode, 1);
  EXPECT_EQ(setup.err, "Error: unknown command \"extra\" for \"kov\"\nRun 'kov --help' for usage.\n");
}

TEST_F(Cli, RepoRejectsAWordThatNamesNoSubcommand) {
  // repo reports unknown words like the root does, naming "kov repo" and suggesting list for lst.
  // A bare repo or repo mirror prints help and exits 0.
  auto r = kov({"repo", "foo"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: unknown command \"foo\" for \"kov repo\"\nRun 'kov repo --help' for usage.\n");
  auto typo = kov({"repo", "lst"});
  EXPECT_EQ(typo.err,
            "Error: unknown command \"lst\" for \"kov repo\"\n\nDid you mean this?\n\tlist\n\n"
            "Run 'kov repo --help' for usage.\n");
  auto bare = kov({"repo"});
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(usageOf(bare.out), "kov repo [flags]");
  auto mirror = kov({"repo", "mirror"});
  EXPECT_EQ(mirror.exitCode, 0);
  EXPECT_NE(mirror.out.find("Available Commands:\n  add         Add a repository push mirror\n"), std::string::npos);
}

TEST_F(Cli, HiddenCommandsRunButAreNotListed) {
  // git-credential, auth storage migrate and __complete are absent from the help listings, yet
  // migrate still answers --help with its own usage.
  auto auth = kov({"auth", "--help"});
  EXPECT_EQ(auth.exitCode, 0);
  EXPECT_EQ(auth.out.find("git-credential"), std::string::npos);
  EXPECT_NE(auth.out.find("  accounts       List all configured accounts\n"), std::string::npos);
  auto storage = kov({"auth", "storage", "--help"});
  EXPECT_EQ(storage.out.find("migrate"), std::string::npos);
  auto migrate = kov({"auth", "storage", "migrate", "--help"});
  EXPECT_EQ(migrate.exitCode, 0);
  EXPECT_EQ(usageOf(migrate.out), "kov auth storage migrate [flags]");
  auto root = kov({"--help"});
  EXPECT_EQ(root.out.find("__complete"), std::string::npos);
  // The credential helper's failures (here a request without a host) print
  // neither error nor usage.
  auto helper = kov({"auth", "git-credential", "get"}, withInput("protocol=https\n\n"));
  // The helper exits 1 with empty standard output and empty standard error.
  EXPECT_EQ(helper.exitCode, 1);
  EXPECT_EQ(helper.out, "");
  EXPECT_EQ(helper.err, "");
}

TEST_F(Cli, VersionGoesToStandardError) {
  // version writes nothing to standard output. The regex requires three lines, the last giving two
  // lowercase words joined by a slash.
  auto r = kov({"version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(r.err, std::regex("kov version [^\\n]+\\n  built with [^\\n]+\\n  built for "
                                                 "[a-z0-9_]+/[a-z0-9_]+\\n")))
      << r.err;
}

TEST_F(Cli, NoWordsWithoutATerminalShowsTheHelp) {
  // With no words and no terminal, kov exits 0, prints a two-line warning and a blank line on
  // standard error, and prints the same help as --help on standard output.
  auto r = kov({}, withEnv({"TERM=dumb"}));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err,
            "Warning: TUI could not start - terminal not detected as interactive.\n"
            "To force TUI mode, set KOV_FORCE_TUI=1 environment variable.\n\n");
  EXPECT_EQ(r.out, kov({"--help"}).out);
  // Only exactly "1" forces the terminal UI.
  auto notForced = kov({}, withEnv({"TERM=xterm", "KOV_FORCE_TUI=true"}));
  // KOV_FORCE_TUI=true does not count even with TERM=xterm, so the warning still appears.
  EXPECT_NE(notForced.err.find("Warning: TUI could not start"), std::string::npos);
  auto forced = kov({}, withEnv({"TERM=dumb", "KOV_FORCE_TUI=1"}));
  // With KOV_FORCE_TUI=1 the warning is absent even under TERM=dumb.
  EXPECT_EQ(forced.err.find("Warning: TUI could not start"), std::string::npos);
  // /dev/null is a character device, but no terminal.
  auto devnull = withEnv({"TERM=xterm"});
  // Standard input is /dev/null instead of a pipe, and kov still prints the warning.
  devnull.inputFromDevNull = true;
  auto cron = kov({}, devnull);
  EXPECT_EQ(cron.exitCode, 0);
  EXPECT_NE(cron.err.find("Warning: TUI could not start"), std::string::npos) << cron.err;

  // Unlike the bare invocation, tui exits 1. Its own two-line message comes first, then the usual
  // error and usage.
  auto tui = kov({"tui"}, withEnv({"TERM=dumb"}));
  EXPECT_EQ(tui.exitCode, 1);
  EXPECT_EQ(tui.err.rfind("Error: The TUI requires an interactive terminal.\n"
                          "Please run this command in a terminal that supports interactive input.\n"
                          "Error: interactive terminal required\nUsage:\n  kov tui [flags]\n",
                          0),
            0u);
}

TEST_F(Cli, NoWordsOnATerminalGoesForTheTerminalUI) {
  Pty pty;
  // kov runs with no words on a pseudo-terminal. Closing the slave in this process leaves the
  // child as its only holder.
  pid_t pid = SpawnOnPty(pty, {KovBinary()}, {"TERM=xterm"});
  pty.closeSlave();
  std::string out = pty.readFor(300ms);
  // Only the first 300 ms of output are checked, for the absence of the warning. SIGTERM stops the
  // terminal UI, and WaitChild reaps it.
  kill(pid, SIGTERM);
  WaitChild(pid);
  EXPECT_EQ(out.find("Warning: TUI could not start"), std::string::npos) << out;
}

// ---- confirmations ----

TEST_F(Cli, DestructiveCommandsAskFirstAndNoCancels) {
  struct Case {
    Words args;
    std::string warning;
  };
  const Case cases[] = {
      {{"pr", "close", "12"}, "⚠️  Close PR #12\n"},
      {{"pr", "close", "12", "-c", "fixed elsewhere"}, "⚠️  Close PR #12 with comment: fixed elsewhere\n"},
      {{"pr", "merge", "5", "--squash", "--rebase"}, "⚠️  Merge PR #5 using squash method (branch will be deleted)\n"},
      {{"pr", "merge", "5", "--delete-branch=false"}, "⚠️  Merge PR #5 using merge method (branch will be preserved)\n"},
      {{"issue", "close", "3"}, "⚠️  Close issue #3\n"},
      {{"release", "delete", "v1.2"}, "⚠️  Delete release v1.2 (this cannot be undone)\n"},
      {{"ci", "cancel", "77"}, "⚠️  Cancel pipeline 77\n"},
  };
  // Each command is run twice, answering n and then an empty line; both must cancel with exit 0,
  // nothing on standard error, and standard output showing the warning, the prompt, a newline and
  // Cancelled.
  for (const auto& c : cases) {
    for (const std::string answer : {"n\n", "\n"}) {
      auto r = kov(c.args, withInput(answer));
      EXPECT_EQ(r.exitCode, 0) << c.args[0] << " " << c.args[1];
      EXPECT_EQ(r.out, c.warning + "? Are you sure you want to proceed? (y/N) \nCancelled.\n");
      EXPECT_EQ(r.err, "");
    }
  }
  // The end of input without a terminal: the error names the flag that
  // skips the question.
  auto eof = kov({"release", "delete", "v1"});
  // No input is given, so standard input hits its end. The error names --force, the flag release
  // delete accepts, and is followed by the usage.
  EXPECT_EQ(eof.exitCode, 1);
  EXPECT_EQ(eof.err.rfind("Error: cannot ask for confirmation: standard input is not a terminal (use --force to "
                          "proceed without asking)\nUsage:\n  kov release delete <tag> [flags]\n",
                          0),
            0u)
      << eof.err;
  // --yes, -y and --force skip the question.
  for (const Words& args : {Words{"pr", "close", "1", "--yes"}, Words{"release", "delete", "v1", "-f"},
                            Words{"release", "delete", "v1", "-y"}, Words{"ci", "cancel", "2", "-y"}}) {
    // Only the absence of the question is checked here, not the exit status or output of the
    // command that follows.
    auto r = kov(args);
    EXPECT_EQ(r.out.find("Are you sure"), std::string::npos) << args[0];
  }
}

TEST_F(Cli, MalformedNumbersFailBeforeAnyQuestion) {
  // y is supplied on standard input, yet nothing reaches standard output: the number is rejected
  // before the question. The suggestion quotes the bad value for pr and issue, but quotes 'id' for
  // ci.
  auto pr = kov({"pr", "close", "12x"}, withInput("y\n"));
  EXPECT_EQ(pr.exitCode, 1);
  EXPECT_EQ(pr.out, "");
  EXPECT_EQ(pr.err.rfind("Error: invalid PR number format\nSuggestion: Check the value of '12x'\nUsage:\n", 0), 0u);
  auto issue = kov({"issue", "close", "1.5"});
  EXPECT_EQ(issue.err.rfind("Error: invalid issue number format\nSuggestion: Check the value of '1.5'\n", 0), 0u);
  auto ci = kov({"ci", "cancel", "abc", "--yes"});
  EXPECT_EQ(ci.err.rfind("Error: invalid pipeline ID: strconv.ParseInt: parsing \"abc\": invalid syntax\n"
                         "Suggestion: Check the value of 'id'\n",
                         0),
            0u);
}

// On a terminal: Enter takes the default (no); Ctrl-C cancels; the terminal
// is left as it was.
TEST_F(Cli, ConfirmationOnATerminal) {
  // The keys are carriage return, which is Enter on a terminal, and 0x03, which is Ctrl-C.
  for (const std::string key : {"\r", "\x03"}) {
    Pty pty;
    // The slave's local mode flags are recorded before kov starts and compared after it exits, so
    // a prompt that leaves the terminal in a changed mode fails.
    termios before{};
    ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
    pid_t pid = SpawnOnPty(pty, {KovBinary(), "release", "delete", "v9"}, {"TERM=xterm"});
    // The key is written only after the prompt appears, so kov is reading when it arrives.
    pty.readUntil("(y/N)");
    pty.write(key);
    // The child is reaped before the remaining output is read, so everything it wrote is already
    // in the pseudo-terminal.
    int code = WaitChild(pid);
    std::string out = pty.readFor(100ms);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_NE(out.find("⚠️  Delete release v9 (this cannot be undone)"), std::string::npos) << out;
    // Enter takes the default: exit 0, then No and Cancelled. Ctrl-C instead exits 1 with a
    // cancellation error.
    if (key == "\r") {
      EXPECT_EQ(code, 0) << out;
      EXPECT_NE(out.find("No"), std::string::npos) << out;
      EXPECT_NE(out.find("Cancelled."), std::string::npos) << out;
    } else {
      EXPECT_EQ(code, 1) << out;
      EXPECT_NE(out.find("Error: operation cancelled by user"), std::string::npos) << out;
    }
  }
}

// ---- completion ----

class Completion : public Cli {
 protected:
  // The built binary is linked as kov inside env.binDir, because the scripts below run kov by that
  // name.
  void SetUp() override {
    std::filesystem::create_symlink(KovBinary(), env.binDir() + "/kov");
  }
  // The script must generate with exit 0 and an empty standard error. The return value is the path
  // writeFile gives for the saved script.
  std::string script(const std::string& shell) {
    auto r = kov({"completion", shell});
    EXPECT_EQ(r.exitCode, 0) << shell;
    EXPECT_EQ(r.err, "") << shell;
    return env.writeFile("completion." + shell, r.out);
  }
  // A tool is treated as present only if its path is executable; the zsh and fish tests skip
  // otherwise.
  static bool have(const std::string& tool) { return access(tool.c_str(), X_OK) == 0; }
};

// __complete prints one candidate per line, a tab and a description where one exists, and a final
// :N directive. :4 pairs with NoFileComp, as the standard error check at the end shows, while pr
// view and unknown words give :0. __completeNoDesc drops descriptions.
TEST_F(Completion, HiddenCommandAnswersCommandsFlagsAndShells) {
  struct Case {
    Words args;
    std::string out;
  };
  const Case cases[] = {
      {{"__complete", "completion", ""}, "bash\nzsh\nfish\npowershell\n:4\n"},
      {{"__complete", "completion", "f"}, "fish\n:4\n"},
      {{"__complete", "pr", "list", "--st"}, "--state\tPR state (open, closed, merged, all)\n:4\n"},
      {{"__complete", "pr", "merge", "--d"}, "--delete-branch\tdelete branch after merge\n:4\n"},
      {{"__complete", "pr", "re"}, "reopen\tReopen a closed pull request\nrequest-review\tRequest reviews from users\n:4\n"},
      {{"__complete", "repo", "mirror", "l"}, "list\tList repository push mirrors\n:4\n"},
      {{"__complete", "auth", "storage", ""},
       "setup\tSet up or change auth storage and carry credentials forward\n"
       "status\tShow current storage type and location\n:4\n"},
      {{"__completeNoDesc", "s"}, "ssh-key\nstatus\n:4\n"},
      {{"__complete", "st"}, "status\tShow current repository status\n:4\n"},
      {{"__complete", "pr", "view", ""}, ":0\n"},
      {{"__complete", "nosuch", ""}, ":0\n"},
  };
  for (const auto& c : cases) {
    auto r = kov(c.args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, c.out) << c.args[1];
  }
  auto root = kov({"__completeNoDesc", ""});
  // The full root list is alphabetical and leaves out the hidden __complete commands. Adding a
  // visible command changes this string.
  EXPECT_EQ(root.out,
            "auth\nboard\nbrowse\nci\ncompletion\nconfig\ngist\nhelp\nissue\nlabel\nlogin\norg\npr\nproject\n"
            "release\nrepo\nssh-key\nstatus\ntui\nversion\nworker\n:4\n");
  auto auth = kov({"__complete", "auth", ""});
  EXPECT_EQ(auth.out.find("git-credential"), std::string::npos);
  // The directive is also named on standard error, which is where the :4 meaning comes from.
  EXPECT_EQ(kov({"__complete", "pr", "list", "--st"}).err,
            "Completion ended with directive: ShellCompDirectiveNoFileComp\n");
}

TEST_F(Completion, BashScriptPassesItsSyntaxCheckAndAsksTheProgram) {
  auto path = script("bash");
  // bash -n checks only syntax. In the next call the path after the -c string becomes $0, which
  // the script sources.
  auto check = kov::testing::Run({"bash", "-n", path});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // Each case sets COMP_WORDS and COMP_CWORD as bash would, calls __kov_complete and prints
  // COMPREPLY one entry per line.
  auto r = kov::testing::Run({"bash", "-c",
                "source \"$0\"; COMP_WORDS=(kov pr l); COMP_CWORD=2; __kov_complete; printf '%s\\n' \"${COMPREPLY[@]}\";"
                "COMP_WORDS=(kov completion ''); COMP_CWORD=2; __kov_complete; printf '%s\\n' \"${COMPREPLY[@]}\"",
                path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // kov pr l yields list alone, and completion '' yields the four shells, without descriptions.
  EXPECT_EQ(r.out, "list\nbash\nzsh\nfish\npowershell\n");
}

TEST_F(Completion, ZshScriptPassesItsSyntaxCheckAndAsksTheProgram) {
  if (!have("/usr/bin/zsh")) GTEST_SKIP() << "zsh is not installed";
  auto path = script("zsh");
  auto check = kov::testing::Run({"/usr/bin/zsh", "-n", path});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // The completion system's helpers replaced by ones that print.
  auto r = kov::testing::Run({"/usr/bin/zsh", "-c",
                "compdef() { : }; source \"$0\"; _describe() { print -l -- \"${(@P)${@[-1]}}\" };"
                "_files() { print files }; words=(kov pr l); CURRENT=3; _kov;"
                "words=(kov pr view ''); CURRENT=4; _kov",
                path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "list:List pull requests\nfiles\n");
}

TEST_F(Completion, FishScriptPassesItsSyntaxCheckAndAsksTheProgram) {
  if (!have("/usr/bin/fish")) GTEST_SKIP() << "fish is not installed";
  auto path = script("fish");
  // --no-execute parses the script without running it.
  auto check = kov::testing::Run({"/usr/bin/fish", "--no-execute", path});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  // complete -C prints the candidates for each command line. The XDG directories under env.root()
  // keep fish's configuration and data out of the user's home.
  auto r = kov::testing::Run({"/usr/bin/fish", "-c", "source $argv[1]; complete -C 'kov pr l'; complete -C 'kov completion p'", path},
               withEnv({"XDG_CONFIG_HOME=" + env.root() + "/xdg", "XDG_DATA_HOME=" + env.root() + "/xdg"}));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "list\tList pull requests\npowershell\n");
}

TEST_F(Completion, PowerShellScriptRegistersACompleter) {
  // PowerShell is not installed here; the script is checked for its shape.
  auto r = kov({"completion", "powershell"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Register-ArgumentCompleter -Native -CommandName 'kov'"), std::string::npos);
  EXPECT_NE(r.out.find("__complete"), std::string::npos);
}

}  // namespace
}  // namespace kov::testing
