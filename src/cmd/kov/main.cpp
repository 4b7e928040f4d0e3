#include <string>
#include <vector>

#include "cli/cli.hpp"
#include "authstore/auth_store.hpp"
#include "flags/flags.hpp"
#include "util/profiling.hpp"

int main(int argc, char** argv) {
  using namespace kov;
  // Start-up: colour is off by default where it cannot be shown; profiling
  // stops once the command has returned; protected SSH keys ask through the
  // command line's masked prompt.
  cli::onStartup = [] {
    if (!flags::ShouldUseColor()) flags::NoColor = true;
  };
  cli::afterCommand = [] { util::StopProfiling(); };
  authstore::SetAuthPassphraseProvider(&cli::PromptPassphrase);

  std::vector<std::string> args(argv, argv + argc);
  return cli::Execute(args) ? 1 : 0;
}
