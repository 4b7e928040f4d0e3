#pragma once
// Moving the encrypted account file into the system keychain.
#include "core/result.hpp"
#include "secureauth/keyring.hpp"

namespace kov::secureauth {

// Decrypts the encrypted file and writes its accounts into the keychain.
// Reports false without error when the keychain already holds the accounts
// (they are never overwritten here) or there is no encrypted file. Once the
// keychain write is confirmed the encrypted file is removed.
core::Result<bool> MigrateFromSSHKeyStorage();

// The encrypted file's payload (the accounts as YAML with the keys "hosts",
// "repoToAuth" and "activeAccounts") as keychain data.
core::Result<KeyringData> decodeEncryptedPayload(std::string_view payload);

}  // namespace kov::secureauth
