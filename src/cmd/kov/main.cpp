#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "detect/detect.hpp"
#include "authstore/auth_store.hpp"
#include "flags/flags.hpp"
#include "util/profiling.hpp"

int main(int argc, char** argv) {
  using namespace kov;
  // Start-up: colour is off by default where it cannot be shown; profiling
  // stops once the command has returned; protected SSH keys ask through the
  // command line's masked prompt; the working copy's remotes are read once
  // and shared by everything that looks at them.
  cli::onStartup = [](cmdtree::Command& root) {
    if (!flags::ShouldUseColor(false, "table")) cli::DefaultToNoColor(root);
  };
  cli::afterCommand = [] { util::StopProfiling(); };
  authstore::SetAuthPassphraseProvider(&cli::PromptPassphrase);
  detect::KeepRemoteListing(true);

  std::vector<std::string> args(argv, argv + argc);
  return cli::Execute(args) ? 1 : 0;
}
