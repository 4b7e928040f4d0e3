#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "cli/factory.hpp"
#include "detect/detect.hpp"
#include "authstore/auth_store.hpp"
#include "flags/flags.hpp"
#include "util/profiling.hpp"

int main(int argc, char** argv) {
  using namespace kov;
  // The command line's dependencies, production defaults, with the start-up
  // hooks: colour is off by default where it cannot be shown; profiling
  // stops once the command has returned. Protected SSH keys ask through the
  // command line's masked prompt; the working copy's remotes are read once
  // and shared by everything that looks at them.
  cli::Factory factory;
  factory.onStartup = [](cmdtree::Command& root) {
    if (!flags::ShouldUseColor(false, "table")) cli::DefaultToNoColor(root);
  };
  factory.afterCommand = [] { util::StopProfiling(); };
  authstore::SetAuthPassphraseProvider(
      [&factory](const std::string& keyPath) { return cli::PromptPassphrase(factory, keyPath); });
  detect::KeepRemoteListing(true);

  std::vector<std::string> args(argv, argv + argc);
  return cli::Execute(args, factory) ? 1 : 0;
}
