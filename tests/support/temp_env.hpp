#pragma once
// A hermetic environment for one test: a temporary directory that serves as
// HOME, configuration and data directory and global git configuration, with
// the environment variables pointing into it. Platform tools (gh, glab, tea)
// are looked up in its bin/ only, so a tool installed on the machine never
// runs. Everything is restored and removed when the fixture ends.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kov::testing {

class TempEnv {
 public:
  TempEnv();
  ~TempEnv();
  TempEnv(const TempEnv&) = delete;
  TempEnv& operator=(const TempEnv&) = delete;

  const std::string& root() const { return root_; }
  std::string home() const { return root_ + "/home"; }
  std::string configDir() const { return root_ + "/config"; }
  std::string dataDir() const { return root_ + "/data"; }
  std::string binDir() const { return root_ + "/bin"; }
  std::string gitConfig() const { return root_ + "/home/.gitconfig"; }

  // Sets (or, with nullopt, unsets) a variable for the life of the fixture.
  void set(const std::string& name, const std::optional<std::string>& value);

  // Writes a file below the root (parents created) and returns its path.
  std::string writeFile(const std::string& relPath, const std::string& content, unsigned mode = 0644);
  // Writes an executable script into bin/ and returns its path.
  std::string writeScript(const std::string& name, const std::string& body);

  // The environment as NAME=value entries, for child processes.
  std::vector<std::string> environ() const;

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Variables that could make a test reach the user's own setup or the
// network; TempEnv unsets them.
const std::vector<std::string>& SensitiveVariables();

std::string ReadFileOrEmpty(const std::string& path);

}  // namespace kov::testing
