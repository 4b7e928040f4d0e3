/*
 * Creates keys and fingerprints by running /usr/bin/ssh-keygen through `Run`, and turns each
 * failure into an exception carrying its standard error.
 */
#include "support/ssh_keys.hpp"

#include <filesystem>
#include <stdexcept>

#include "support/run.hpp"

namespace kov::testing {

std::string GenerateSSHKey(const std::string& path, const std::string& type, const std::string& passphrase,
                           const std::string& format, int bits) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::vector<std::string> argv = {"/usr/bin/ssh-keygen", "-q", "-t", type, "-N", passphrase, "-C", "test",
                                   "-f", path};
  // With no size given, RSA keys get 1024 bits, which are quick to make; other types use
  // ssh-keygen's own default.
  if (bits == 0 && type == "rsa") bits = 1024;
  if (bits) argv.insert(argv.end(), {"-b", std::to_string(bits)});
  if (!format.empty()) argv.insert(argv.end(), {"-m", format});
  // Few key-derivation rounds keep protected keys quick to open in tests.
  if (!passphrase.empty() && format.empty()) argv.insert(argv.end(), {"-a", "2"});
  auto r = Run(argv);
  if (r.exitCode != 0) throw std::runtime_error("ssh-keygen failed: " + r.err);
  return path;
}

std::string SSHFingerprint(const std::string& keyPath) {
  auto r = Run({"/usr/bin/ssh-keygen", "-l", "-E", "sha256", "-f", keyPath});
  if (r.exitCode != 0) throw std::runtime_error("ssh-keygen -l failed: " + r.err);
  auto start = r.out.find("SHA256:");
  if (start == std::string::npos) throw std::runtime_error("no fingerprint in: " + r.out);
  // Takes the text from "SHA256:" to the next space, e.g. "256 SHA256:abc test (ED25519)" yields
  // "SHA256:abc".
  return r.out.substr(start, r.out.find(' ', start) - start);
}

}  // namespace kov::testing
