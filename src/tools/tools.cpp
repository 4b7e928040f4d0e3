#include "tools/tools.hpp"

#include <cstdlib>

#include <unistd.h>

#include <climits>

namespace kov::tools {

core::Context WithDefaultDeadline(const core::Context& ctx) {
  if (ctx.Deadline()) return ctx;
  return ctx.WithTimeout(DefaultTimeout);
}

namespace {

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
  if (::getcwd(buf, sizeof buf) == nullptr) return {};
  return {"-c", std::string("safe.directory=") + buf};
}

process::Output RunGit(const core::Context& ctx, const std::vector<std::string>& args, const RunOptions& opts) {
  std::vector<std::string> argv{"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  return process::Run(WithDefaultDeadline(ctx), command(std::move(argv), opts));
}

std::string FindToolOnSystem(const std::string& name) {
  // KOV_TOOL_DIRS, when set, is the only place tools are looked for: it
  // keeps test runs (and anyone who wants it) away from the system's tools.
  if (const char* dirs = std::getenv("KOV_TOOL_DIRS"); dirs && *dirs && name.find('/') == std::string::npos) {
    std::string all(dirs);
    std::size_t start = 0;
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
  auto out = process::Run(core::Context::Background().WithTimeout(ProbeTimeout),
                          process::Command({path, "--version"}));
  return out.ok();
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
  return process::Run(WithDefaultDeadline(ctx), command(std::move(argv), opts));
}

bool IsTeaVersionText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  return text.substr(0, text.find('\n')).rfind("tea version ", 0) == 0;
}

}  // namespace kov::tools
