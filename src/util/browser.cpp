#include "util/browser.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "url/url.hpp"

extern char** environ;

namespace kov::util {

const char* URLOpener() {
#ifdef __APPLE__
  return "open";
#else
  return "xdg-open";
#endif
}

core::Error CheckWebAddress(const std::string& url) {
  auto notURL = [&] { return core::Errorf("refusing to open %s: not a URL", core::Quote(url)); };
  if (url.empty() || url[0] == '-') return notURL();
  auto u = url::Parse(url);
  if (!u) return notURL();
  // The opener hands any other scheme to whatever program claims it (a file
  // manager, a script interpreter, a network share): only web pages open.
  if (u->Scheme != "http" && u->Scheme != "https") {
    return core::Errorf("refusing to open %s: only http and https addresses are opened", core::Quote(url));
  }
  if (u->Hostname().empty()) return notURL();
  return {};
}

core::Error OpenBrowser(const std::string& url) {
  const char* opener = URLOpener();
  if (auto err = CheckWebAddress(url)) return err;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string arg0 = opener;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, opener, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc == ENOENT) return core::Errorf("exec: %s: executable file not found in $PATH", core::Quote(opener));
  if (rc != 0) return core::Errorf("fork/exec %s: %s", opener, core::ErrnoText(rc));

  // Not waited for by the caller; a detached thread collects its exit.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace kov::util
