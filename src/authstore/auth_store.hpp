#pragma once
// Loading the account store from the storage the user chose, and the
// storage operations: detection, set-up of the SSH-key file and of the
// keychain, migration.
//
// The chosen storage is the system keychain when it holds the accounts
// item, else the SSH-key-encrypted file when it exists, else the plaintext
// file. Once a secure storage is chosen every load and save goes through
// it: no plaintext copy is written beside it, a failed secure save is an
// error, and a plaintext file still found there (from an older version) is
// read first and folded into the secure storage by the next save.
//
// Loading the plaintext store touches no cryptography: the git credential
// helper loads it on every fetch and push.
#include <memory>

#include "authstore/auth_config.hpp"
#include "authstore/auth_lock.hpp"
#include "core/result.hpp"
#include "secureauth/ssh_key.hpp"

namespace kov::authstore {

// The accounts from the chosen storage, the system keychain included.
core::Result<std::shared_ptr<AuthConfig>> LoadAuth();
// The same without ever opening the system keychain.
core::Result<std::shared_ptr<AuthConfig>> LoadAuthWithoutKeyring();
core::Result<std::shared_ptr<AuthConfig>> loadAuth(bool skipKeyring);
// The accounts LoadAuth gives, for a lookup that changes nothing (the git
// credential helper's answers): the keychain is opened only when no
// plaintext file holds the accounts. Such a file is read first whatever
// else holds accounts, so the accounts are the same; StorageType() then
// names the file even when a keychain item is beside it.
core::Result<std::shared_ptr<AuthConfig>> LoadAuthForLookup();

// Takes the account store's lock, waiting while another process or thread
// holds it; released when the returned object goes. Held around a load,
// change and saveLocked, it makes changes running side by side (git runs
// its credential helpers so) happen one after the other, each on what the
// one before saved. Save takes it by itself.
core::Result<std::unique_ptr<authStoreLock>> LockAuthStore();

// The passphrase provider of the SSH-key-encrypted file; the command line
// installs its masked prompt here at start-up.
void SetAuthPassphraseProvider(secureauth::PassphraseProvider provider);

// Whether the system keychain can be used, and whether it holds accounts.
bool KeyringAvailable();
bool KeyringExists();

// The storage that holds the accounts: "keyring", "ssh-key" or "plaintext".
core::Result<StorageType> DetectActiveStorageType();

struct MigrationSource {
  StorageType type;
  bool found = false;
  friend bool operator==(const MigrationSource&, const MigrationSource&) = default;
};
// Where accounts to move into the keychain are: the encrypted file, else a
// plaintext file, else the keychain itself.
core::Result<MigrationSource> DetectKeyringMigrationSource();

// Encrypts the accounts (from wherever they are now) for the RSA key at
// keyPath and removes the plaintext files and the keychain item.
core::Error SetupSecureAuthStorage(const std::string& keyPath);

// Copies the accounts into the keychain; after a confirmed write no other
// copy is left (plaintext files and the encrypted file are removed).
core::Error SetupKeyringStorage();
core::Error SetupKeyringStorageFromAuth(const std::shared_ptr<AuthConfig>& auth);
// Moves the encrypted file's accounts into the keychain.
core::Error SetupKeyringStorageFromSSH();

}  // namespace kov::authstore
