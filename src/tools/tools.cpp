/*
 * Implements the process-running helpers. git runs straight through the runner, while platform
 * tools are located by FindTool and go through RunExecutable, which records in a process-wide set
 * each executable whose run ended at its deadline and refuses it afterwards. ProbeVersion caches
 * each executable's --version answer in a static map. AskTool caches answers in the Answers object
 * of the innermost AnswerScope, keyed by an encoding of path, arguments and options. Each shared
 * table has its own mutex.
 */
#include "tools/tools.hpp"

#include <cstdlib>

#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "core/gofmt.hpp"
#include "core/strings.hpp"

namespace kov::tools {

core::Context WithDefaultDeadline(const core::Context& ctx) {
  // A deadline set by the caller wins, even one longer than DefaultTimeout.
  if (ctx.Deadline()) return ctx;
  return ctx.WithTimeout(DefaultTimeout);
}

namespace {

// Copies every RunOptions field except runner onto the command; runner decides who runs the
// command, not what is run.
process::Command command(std::vector<std::string> argv, const RunOptions& opts) {
  process::Command cmd(std::move(argv));
  cmd.env = opts.env;
  cmd.stdinData = opts.stdinData;
  cmd.dir = opts.dir;
  cmd.combineOutput = opts.combineOutput;
  cmd.interactive = opts.interactive;
  return cmd;
}

}  // namespace

std::vector<std::string> GitNoPromptEnv() { return {"GIT_TERMINAL_PROMPT=0", "GCM_INTERACTIVE=never", "GIT_ASKPASS=true"}; }

std::vector<std::string> SafeDirectoryArgs() {
  char buf[PATH_MAX];
  // When getcwd fails, e.g. because the path is longer than PATH_MAX, git gets no -c pair at all.
  if (::getcwd(buf, sizeof buf) == nullptr) return {};
  return {"-c", std::string("safe.directory=") + buf};
}

process::Output RunGit(const core::Context& ctx, const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto cmd = command(std::move(argv), opts);
  // Bypasses RunExecutable, so git is never marked as hung.
  return opts.runner ? opts.runner(WithDefaultDeadline(ctx), cmd) : process::Run(WithDefaultDeadline(ctx), cmd);
}

std::string FindToolOnSystem(const std::string& name) {
  // KOV_TOOL_DIRS, when set, is the only place tools are looked for: it
  // keeps test runs (and anyone who wants it) away from the system's tools.
  if (const char* dirs = std::getenv("KOV_TOOL_DIRS"); dirs && *dirs && name.find('/') == std::string::npos) {
    std::string all(dirs);
    std::size_t start = 0;
    // The `<=` lets the last, possibly empty, entry be visited; e.g. "a::b" yields "a", "" and
    // "b", and end > start skips the empty one.
    while (start <= all.size()) {
      std::size_t end = all.find(':', start);
      if (end == std::string::npos) end = all.size();
      std::string candidate = all.substr(start, end - start) + "/" + name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return "";
  }
  if (auto p = process::LookPath(name); p && name.find('/') == std::string::npos) return *p;
  for (const char* dir : {"/usr/local/bin/", "/usr/bin/"}) {
    std::string candidate = dir + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

bool IsToolAvailable(const std::string& name) {
  std::string path = FindTool(name);
  if (path.empty()) return false;
  // Also false for a tool that hung earlier, since the probe runs through RunExecutable; the probe
  // is cached, so the answer is fixed once per executable.
  return !ProbeVersion(path).err;
}

// --- tools that hang ---

namespace {

std::mutex hungMu;
std::set<std::string>& hungExecutables() {
  static std::set<std::string> hung;
  return hung;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

std::string HungToolError::Error() const { return core::Quote(name_) + " did not answer in time earlier; not asked again"; }

bool HasHung(const std::string& executable) {
  std::lock_guard<std::mutex> lk(hungMu);
  return hungExecutables().count(executable) > 0;
}

process::Output RunExecutable(const core::Context& ctx, const process::Command& cmd, const process::Runner& runner) {
  // argv[0] as given is the key, so one tool reached by two different paths is tracked separately.
  const std::string executable = cmd.argv.empty() ? std::string() : cmd.argv[0];
  if (!executable.empty() && HasHung(executable)) {
    process::Output out;
    out.Err = core::MakeError<HungToolError>(baseName(executable));
    return out;
  }
  // A context that is over before the start is the caller's, not the
  // tool's: nothing is marked.
  const bool startedLive = !ctx.Err();
  auto out = runner ? runner(ctx, cmd) : process::Run(ctx, cmd);
  // Only a deadline marks the tool; cancellation or any other failure does not.
  if (startedLive && !executable.empty() && out.Err && core::Is(out.Err, core::DeadlineExceeded())) {
    std::lock_guard<std::mutex> lk(hungMu);
    hungExecutables().insert(executable);
  }
  return out;
}

VersionProbe ProbeVersion(const std::string& executable, core::Duration timeout) {
  static std::mutex mu;
  static std::map<std::string, VersionProbe> known;
  {
    std::lock_guard<std::mutex> lk(mu);
    // The lock is not held while the tool runs, so two threads may both probe a new executable;
    // emplace keeps the first stored answer, and both callers return it.
    if (auto it = known.find(executable); it != known.end()) return it->second;
  }
  // Uses a fresh Background context, so the caller's cancellation never reaches the probe; a
  // failure, a timeout included, is cached just like a success.
  auto out = RunExecutable(core::Context::Background().WithTimeout(timeout), process::Command({executable, "--version"}));
  VersionProbe probe;
  if (out.ok()) {
    probe.text = std::string(core::TrimSpace(out.Stdout));
  } else {
    // Gives a failed run that carries no error a generic one, so err is set whenever the run did
    // not succeed.
    probe.err = out.Err ? out.Err : core::NewError("failed");
  }
  std::lock_guard<std::mutex> lk(mu);
  return known.emplace(executable, probe).first->second;
}

process::Output RunTool(const core::Context& ctx, const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& opts) {
  std::string path = FindTool(name);
  if (path.empty()) {
    process::Output out;
    out.Err = core::MakeError<process::ExecError>(name, process::ErrNotFound());
    return out;
  }
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunExecutable(WithDefaultDeadline(ctx), command(std::move(argv), opts), opts.runner);
}

// --- answers kept for one command ---

struct AnswerScope::Answers {
  std::mutex mu;
  std::map<std::string, process::Output> kept;
};

namespace {

std::mutex scopeMu;
std::shared_ptr<AnswerScope::Answers>& currentAnswers() {
  static std::shared_ptr<AnswerScope::Answers> current;
  return current;
}

std::shared_ptr<AnswerScope::Answers> innermostAnswers() {
  std::lock_guard<std::mutex> lk(scopeMu);
  return currentAnswers();
}

// Each part with its length in front, so that no two questions share a key.
void appendPart(std::string& key, std::string_view part) {
  key += std::to_string(part.size());
  key += ':';
  key += part;
}

std::string questionKey(const std::string& path, const std::vector<std::string>& args, const RunOptions& opts) {
  std::string key;
  appendPart(key, path);
  // Putting each count before its list keeps args and env apart, so an argument can never be read
  // as part of the environment.
  key += 'A' + std::to_string(args.size());
  for (const auto& a : args) appendPart(key, a);
  key += 'E' + std::to_string(opts.env.size());
  for (const auto& e : opts.env) appendPart(key, e);
  // dir is always encoded, even when empty, but stdin only when present, so absent stdin and empty
  // stdin give different keys; runner is not part of the key.
  key += opts.combineOutput ? 'C' : 'S';
  appendPart(key, opts.dir);
  if (opts.stdinData) {
    key += 'I';
    appendPart(key, *opts.stdinData);
  }
  return key;
}

}  // namespace

AnswerScope::AnswerScope() {
  std::lock_guard<std::mutex> lk(scopeMu);
  // The new scope starts empty, and previous_ keeps the outer Answers alive until the destructor
  // puts it back.
  previous_ = std::exchange(currentAnswers(), std::make_shared<Answers>());
}

AnswerScope::~AnswerScope() {
  std::lock_guard<std::mutex> lk(scopeMu);
  currentAnswers() = std::move(previous_);
}

void ForgetAnswers() {
  auto answers = innermostAnswers();
  if (!answers) return;
  std::lock_guard<std::mutex> lk(answers->mu);
  answers->kept.clear();
}

process::Output AskTool(const core::Context& ctx, const std::string& name, const std::vector<std::string>& args,
                        const RunOptions& opts) {
  auto answers = innermostAnswers();
  // Interactive runs and runs outside any scope skip the cache, and so does a tool that is not
  // found, which RunTool then reports.
  std::string path = answers && !opts.interactive ? FindTool(name) : std::string();
  if (path.empty()) return RunTool(ctx, name, args, opts);
  const std::string key = questionKey(path, args, opts);
  {
    std::lock_guard<std::mutex> lk(answers->mu);
    // Returns a copy of the kept Output, and a kept failure is returned the same way.
    if (auto it = answers->kept.find(key); it != answers->kept.end()) return it->second;
  }
  auto out = RunTool(ctx, name, args, opts);
  // Only the caller's own context is checked: a run ended by RunTool's default deadline, when ctx
  // has none, is still kept.
  if (!ctx.Err()) {
    std::lock_guard<std::mutex> lk(answers->mu);
    answers->kept.emplace(key, out);
  }
  return out;
}

bool IsTeaVersionText(std::string_view text) {
  // Skips leading whitespace only; the first line is then matched by prefix, e.g. "\n tea version
  // 0.8.0\nx" passes.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  return text.substr(0, text.find('\n')).rfind("tea version ", 0) == 0;
}

}  // namespace kov::tools
