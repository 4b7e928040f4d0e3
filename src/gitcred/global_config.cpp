#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/env.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "gitcred/gitcred.hpp"

namespace kov::gitcred {

namespace {

bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string dirOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string GlobalConfigPath() {
  if (std::string v = core::Getenv("GIT_CONFIG_GLOBAL"); !v.empty()) return v;
  auto home = core::HomeDir();
  if (!home || home->empty()) return "";
  std::string user = *home + "/.gitconfig";
  if (exists(user)) return user;
  std::string xdgHome = core::Getenv("XDG_CONFIG_HOME");
  std::string xdg = (xdgHome.empty() ? *home + "/.config" : xdgHome) + "/git/config";
  return exists(xdg) ? xdg : user;
}

core::Error EnsurePrivateGlobalConfig() {
  std::string path = GlobalConfigPath();
  if (path.empty() || exists(path)) return {};
  std::string dir = dirOf(path);
  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};  // git reports a missing directory itself
  // An empty file made beside it and linked into place: never a file that
  // appeared meanwhile is replaced, and never one with a wider mode exists.
  std::string tmp = path + ".kov-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return core::NewError(core::PathError("open", path, errno));
  int rc = ::fchmod(fd, 0600);
  int err = rc != 0 ? errno : 0;
  ::close(fd);
  if (err == 0 && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) err = errno;
  ::unlink(tmp.c_str());
  if (err != 0) return core::NewError(core::PathError("open", path, err));
  return {};
}

}  // namespace kov::gitcred
