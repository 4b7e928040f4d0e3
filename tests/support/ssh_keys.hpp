#pragma once
// SSH keys for tests, made with the real ssh-keygen.
#include <string>

namespace kov::testing {

// Writes a new private key to path (and path.pub; parent directories are
// made) and returns path; throws
// when ssh-keygen fails. type: rsa, ed25519, ecdsa; an empty passphrase
// leaves the key unprotected; format: empty for OpenSSH's own, "PEM" or
// "PKCS8"; bits 0: 1024 for rsa (quick), the default for the others.
std::string GenerateSSHKey(const std::string& path, const std::string& type = "rsa",
                           const std::string& passphrase = "", const std::string& format = "", int bits = 0);

// The "SHA256:..." fingerprint ssh-keygen -l prints for the key.
std::string SSHFingerprint(const std::string& keyPath);

}  // namespace kov::testing
