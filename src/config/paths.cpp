/*
 * Resolves the configuration and data directories. A non-empty environment override wins;
 * otherwise a per-platform default is used. Errors come only from failing to find the home
 * directory.
 */
#include "config/paths.hpp"

#include <cstdlib>

#include "core/fs.hpp"

namespace kov::config {

namespace {

core::Result<std::string> platformDir() {
#ifdef __APPLE__
  auto home = core::HomeDir();
  if (!home) return home.err();
  return *home + "/Library/Application Support/kov";
#else
  // XDG_CONFIG_HOME is used only when it starts with '/', so an empty or relative value falls back
  // to ~/.config/kov.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/kov";
  auto home = core::HomeDir();
  if (!home) return home.err();
  return *home + "/.config/kov";
#endif
}

core::Result<std::string> fromEnv(const char* name) {
  if (const char* v = std::getenv(name); v && *v) return std::string(v);
  return platformDir();
}

}  // namespace

core::Result<std::string> ConfigDir() { return fromEnv("KOV_CONFIG_DIR"); }
core::Result<std::string> DataDir() { return fromEnv("KOV_DATA_DIR"); }

}  // namespace kov::config
