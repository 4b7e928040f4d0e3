#pragma once
// The account file encrypted for the user's own RSA SSH key. The payload is
// sealed with AES-256-GCM under a fresh random key, and that key is wrapped
// with RSA-OAEP (SHA-256 for both the hash and the mask generation) to the
// SSH key's public half, so only the holder of the private key can read it.
//
// The file is one line of JSON:
//   {"version":1,"key_path":...,"fingerprint":"SHA256:...","wrapped_key":...,
//    "nonce":...,"ciphertext":...}
// with the three binary values in padded standard base64 and the GCM tag at
// the end of the ciphertext.
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "secureauth/ssh_key.hpp"

namespace kov::secureauth {

// The encrypted file: "auth" in the configuration directory.
core::Result<std::string> Path();

// Whether the path resolves and the file's status can be read.
bool Exists();

// Encrypts payload for the key at keyPath into path (replaced atomically,
// 0600, in a 0700 directory). Only the key's public half is needed, so an
// OpenSSH-format key is not asked for its passphrase here.
core::Error Save(const std::string& path, const std::string& keyPath, std::string_view payload);

struct LoadResult {
  std::string payload;
  std::string keyPath;      // as recorded in the file
  std::string fingerprint;  // of the key that opened it
};

// Decrypts the file with the private key it names; refuses a key whose
// fingerprint is not the one the file was encrypted for. The process keeps
// what it decrypted (and what it saved) in memory: while the file holds the
// same bytes, a later Load answers from there without the key, so a run
// asks for a passphrase once.
core::Result<LoadResult> Load(const std::string& path);

// Forgets what this process decrypted: the next Load opens the file with
// the key again, as a new run does.
void ForgetOpenedFiles();

struct envelope {
  std::int64_t Version = 0;
  std::string KeyPath;
  std::string Fingerprint;
  std::string WrappedKey;
  std::string Nonce;
  std::string Ciphertext;
};

// Reads the envelope without decrypting anything.
core::Result<envelope> readEnvelope(const std::string& path);
core::Result<envelope> parseEnvelope(const std::string& path, std::string_view raw);
std::string marshalEnvelope(const envelope& e);

}  // namespace kov::secureauth
