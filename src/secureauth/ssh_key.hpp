#pragma once
// SSH private keys as the encrypted account file uses them: OpenSSH's own
// format ("openssh-key-v1", also passphrase-protected) read here, and the PEM
// formats read through OpenSSL. Passphrases come only from the passphrase
// provider; no library is ever allowed to prompt on the terminal.
#include <functional>
#include <memory>
#include <string>

#include "core/result.hpp"

// OpenSSL's key type and the table of libcrypto's functions, declared here so
// that this header does not bring OpenSSL's headers along.
typedef struct evp_pkey_st EVP_PKEY;
namespace kov::lazylib {
struct CryptoApi;
}  // namespace kov::lazylib

namespace kov::secureauth {

// Returns the passphrase of the private key at the given path.
using PassphraseProvider = std::function<core::Result<std::string>(const std::string& keyPath)>;

// Replaces the passphrase provider; the default fails with "private key %s
// requires a passphrase".
void SetPassphraseProvider(PassphraseProvider provider);

// A key read from a private-key file.
class sshKey {
 public:
  sshKey() = default;
  sshKey(sshKey&&) noexcept;
  sshKey& operator=(sshKey&&) noexcept;
  ~sshKey();

  // The SSH name of the key's type ("ssh-rsa", "ssh-ed25519", ...).
  const std::string& type() const { return type_; }
  bool isRSA() const { return type_ == "ssh-rsa"; }
  // The public key's SSH wire form; empty when not known (PEM keys that
  // are not RSA).
  const std::string& publicBlob() const { return blob_; }
  // "SHA256:" and the unpadded base64 of the SHA-256 of the wire form, as
  // ssh-keygen -l prints it.
  core::Result<std::string> Fingerprint() const;
  // The RSA key (with its private half when loaded so), else null.
  EVP_PKEY* pkey() const { return pkey_; }
  // Whether the private half was read (always for PEM files).
  bool hasPrivate() const { return private_; }

 private:
  friend class sshKeyBuilder;
  std::string type_;
  std::string blob_;
  EVP_PKEY* pkey_ = nullptr;
  bool private_ = false;
  const lazylib::CryptoApi* api_ = nullptr;
};

// Reads the whole private key; asks the provider when it is protected by a
// passphrase.
core::Result<sshKey> loadPrivateKey(const std::string& path);

// Reads only what is needed to encrypt for the key: the public half, which
// OpenSSH's format keeps in the clear (no passphrase asked); PEM keys are
// read whole.
core::Result<sshKey> loadPublicKey(const std::string& path);

const char* const kUnsupportedKeyType = "unsupported private key type: only RSA keys are currently supported";

}  // namespace kov::secureauth
