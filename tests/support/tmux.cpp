/*
 * Runs a program inside a detached tmux server of its own, on a socket in `dir`, so tests can type
 * into it and read its screen. The constructor writes a shell script and starts it as the
 * session's only pane. The script exports the variables and changes directory. It records the
 * terminal settings before and after the program, and publishes the exit status through a file.
 * Every later call goes through `tmux`, which runs the client via `Run`. The waiting methods poll
 * captured screens or that status file, and the destructor kills the server.
 */
#include "support/tmux.hpp"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "core/strings.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::testing {

namespace {

// Wraps in single quotes and writes each embedded quote as '"'"', so "it's" becomes 'it'"'"'s'.
std::string shellWord(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// Only trailing newlines and spaces are removed; leading whitespace and tabs stay.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// True when `tmux -V` runs and exits with 0.
bool TmuxAvailable() { return Run({"tmux", "-V"}).exitCode == 0; }

TmuxSession::TmuxSession(const std::string& dir, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env, const std::string& cwd)
    : dir_(dir), socket_(dir + "/tmux.sock") {
  std::string script = "#!/bin/sh\n";
  // The interrupt key reaches the whole foreground process group, this
  // script too. An interactive shell would have run the program in a group
  // of its own; like that one, the script must outlive an interrupt that the
  // program handles itself. A trap (not an ignore) is reset for the program.
  script += "trap : INT\n";
  for (const auto& e : env) script += "export " + shellWord(e) + "\n";
  if (!cwd.empty()) script += "cd " + shellWord(cwd) + " || exit 1\n";
  // `stty -g` saves the terminal settings in a form stty can read back, to compare with the
  // settings after the program.
  script += "stty -g > " + shellWord(dir + "/stty.before") + "\n";
  std::string cmd;
  for (const auto& a : argv) cmd += (cmd.empty() ? "" : " ") + shellWord(a);
  script += cmd + "\n";
  script += "echo $? > " + shellWord(dir + "/status.tmp") + "\n";
  script += "stty -g > " + shellWord(dir + "/stty.after") + "\n";
  // The status is written to a temporary name and then renamed, so `finished` never sees a
  // half-written status file.
  script += "mv " + shellWord(dir + "/status.tmp") + " " + shellWord(dir + "/status") + "\n";
  // Keep the pane open so that its screen can still be read.
  script += "exec sleep 120\n";
  std::string path = dir + "/session.sh";
  {
    std::ofstream f(path);
    f << script;
  }
  ::chmod(path.c_str(), 0755);
  // "-f /dev/null" keeps out any user configuration; the detached session is 200 columns by 60
  // rows.
  tmux({"-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "60", path});
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"tmux", "-S", socket_};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions o;
  // Each tmux call is limited to five seconds; its exit status is ignored and only standard output
  // is returned.
  o.timeout = std::chrono::milliseconds(5000);
  return Run(argv, o).out;
}

void TmuxSession::keys(const std::vector<std::string>& names) {
  // Pane "0" is the target; each name is passed to tmux as a key name.
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

// "-l" sends the text as literal characters rather than key names.
void TmuxSession::text(const std::string& literal) { tmux({"send-keys", "-t", "0", "-l", literal}); }

void TmuxSession::paste(const std::string& bytes) {
  // A numbered file per paste keeps an earlier paste's file from being overwritten; "-d" deletes
  // the buffer once it is pasted.
  std::string file = dir_ + "/paste-" + std::to_string(++pastes_);
  {
    std::ofstream f(file, std::ios::binary);
    f << bytes;
  }
  tmux({"load-buffer", "-b", "kovtest", file});
  tmux({"paste-buffer", "-d", "-b", "kovtest", "-t", "0"});
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

// "-S -500" also takes up to 500 lines of scroll-back above the visible screen.
std::string TmuxSession::screen() const { return trimmed(tmux({"capture-pane", "-p", "-t", "0", "-S", "-500"})); }

bool TmuxSession::waitFor(const std::string& text, std::chrono::milliseconds limit) const {
  return waitForCount(text, 0, limit);
}

bool TmuxSession::waitForCount(const std::string& text, std::size_t count, std::chrono::milliseconds limit) const {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::string s = screen();
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    // True once there are more than `count` hits, so `waitFor` (count 0) needs one and
    // `waitForCount(t, 1, ...)` a second one.
    if (n > count) return true;
    // The screen is checked before the clock, so even a zero limit gets one look.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& test,
                            std::chrono::milliseconds limit) const {
  auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (test(screen())) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The status file is non-empty only after the script's rename, i.e. once the program has returned.
bool TmuxSession::finished() const { return !ReadFileOrEmpty(dir_ + "/status").empty(); }

bool TmuxSession::waitFinished(std::chrono::milliseconds limit) const {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!finished()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

int TmuxSession::exitStatus() const {
  auto s = trimmed(ReadFileOrEmpty(dir_ + "/status"));
  // -1 while the program has not finished.
  return s.empty() ? -1 : std::stoi(s);
}

std::string TmuxSession::sttyBefore() const { return trimmed(ReadFileOrEmpty(dir_ + "/stty.before")); }
std::string TmuxSession::sttyAfter() const { return trimmed(ReadFileOrEmpty(dir_ + "/stty.after")); }

int TmuxSession::programPid() const {
  // The pane's shell runs the program as its only child.
  auto shell = trimmed(tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"}));
  if (shell.empty()) return 0;
  // /proc lists the pids of the children of that shell's main thread; an empty or unreadable list
  // gives 0.
  auto children = ReadFileOrEmpty("/proc/" + shell + "/task/" + shell + "/children");
  auto words = core::Fields(children);
  return words.empty() ? 0 : std::stoi(words[0]);
}

}  // namespace kov::testing
