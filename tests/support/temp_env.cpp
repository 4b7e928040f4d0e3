/*
 * Makes a fresh directory with mkdtemp and creates home/, config/, data/ and bin/ in it. The
 * program's variables are pointed there, the listed sensitive ones are unset, PATH is narrowed,
 * and a git identity is written. Every change of a variable goes through `set`, which records a
 * name's value before its first change. The destructor uses those records to put each variable
 * back, then deletes the directory tree.
 */
#include "support/temp_env.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>


extern char** environ;

namespace kov::testing {

namespace fs = std::filesystem;

const std::vector<std::string>& SensitiveVariables() {
  // Built once on first call, as a function-local static.
  static const std::vector<std::string> v = {
      "GITHUB_TOKEN",  "GH_TOKEN",        "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "GITLAB_TOKEN",
      "GLAB_TOKEN",    "BITBUCKET_TOKEN", "KOV_TOKEN",           "GH_HOST",                 "GL_HOST",
      "GITLAB_HOST",   "NO_COLOR",        "KOV_FORCE_TUI",       "KOV_GITHUB_OAUTH_CLIENT_ID",
      "KOV_MAX_RETRIES", "KOV_CACHE_ENABLED", "KOV_CACHE_SIZE", "KOV_CACHE_TTL", "XDG_CONFIG_HOME",
      "GIT_DIR",       "GIT_WORK_TREE",   "GIT_ASKPASS",         "SSH_ASKPASS",             "BITBUCKET_API_BASE_URL",
      "http_proxy",    "https_proxy",     "HTTP_PROXY",          "HTTPS_PROXY",             "ALL_PROXY",
      "all_proxy",     "KOV_GIT_CREDENTIAL_FROM_KOV"};
  return v;
}

TempEnv::TempEnv() {
  std::string tmpl = (fs::temp_directory_path() / "kov-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, hence the writable buffer of `tmpl`.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  for (auto d : {"home", "config", "data", "bin"}) fs::create_directories(root_ + "/" + d);
  set("HOME", home());
  set("KOV_CONFIG_DIR", configDir());
  set("KOV_DATA_DIR", dataDir());
  set("GIT_CONFIG_GLOBAL", gitConfig());
  set("GIT_CONFIG_NOSYSTEM", "1");
  set("GIT_TERMINAL_PROMPT", "0");
  // No test reaches the user's keyring: the session bus is one that is not
  // there (keyring tests put their own back, tests/keyring).
  set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root_ + "/no-session-bus");
  for (const auto& v : SensitiveVariables()) {
    // Only variables actually present are unset, so `saved_` records just those.
    if (std::getenv(v.c_str())) set(v, std::nullopt);
  }
  // Keep the system directories but nothing the user added: no real gh,
  // glab or tea from elsewhere, and our bin/ first.
  set("PATH", binDir() + ":/usr/bin:/bin");
  // The tests, and the kov binary a test starts, look for gh, glab and tea
  // only here.
  set("KOV_TOOL_DIRS", binDir());
  // Gives git a user name and email, so commits made by tests do not fail for lack of an identity.
  std::ofstream(gitConfig()) << "[user]\n\tname = Test\n\temail = test@example.com\n";
}

TempEnv::~TempEnv() {
  // `saved_` holds each name's value from before its first `set`, so a variable set several times
  // still returns to its value from before the fixture.
  for (auto& [name, value] : saved_) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

void TempEnv::set(const std::string& name, const std::optional<std::string>& value) {
  // Only the first `set` of a name records the old value; later calls leave it alone.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

std::string TempEnv::writeFile(const std::string& relPath, const std::string& content, unsigned mode) {
  // A path starting with '/' is used as given; any other path is taken below the root.
  std::string path = relPath.rfind('/', 0) == 0 ? relPath : root_ + "/" + relPath;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  ::chmod(path.c_str(), mode);
  return path;
}

std::string TempEnv::writeScript(const std::string& name, const std::string& body) {
  // Scripts land in bin/, which `PATH` and `KOV_TOOL_DIRS` point to, so they stand in for tools of
  // the same name.
  return writeFile("bin/" + name, body, 0755);
}

std::vector<std::string> TempEnv::environ() const {
  std::vector<std::string> out;
  // Reads the process environment, so every change made with `set` shows up.
  for (char** e = ::environ; *e; ++e) out.emplace_back(*e);
  return out;
}

std::string ReadFileOrEmpty(const std::string& path) {
  // A file that cannot be opened yields no characters and so an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kov::testing
