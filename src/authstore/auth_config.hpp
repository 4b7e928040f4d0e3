#pragma once
// The account store: the accounts kept for each host, the active account of
// each host and the per-repository pins, with the key rules every caller
// relies on. The store never touches files itself; loading and saving are in
// auth_store.hpp.
//
// Key rules:
//  - The first account of a host is kept under the bare host (the host's
//    default entry). A further account whose user differs from the default
//    entry's user is kept under "user@host"; an account already kept under
//    "user@host" stays there. Only SetToken makes that choice.
//  - The accounts of a host are its bare entry and every entry whose key ends
//    in "@" + host (so "sub.example.com" never counts for "example.com").
//  - Pins are keyed "owner/repo"; active accounts by bare host.
//  - Keys are compared exactly as passed; callers normalise hosts first.
//    StoredHostFor finds the spelling the store keeps a host under when a
//    caller reads host names as DNS does; the keys themselves never change
//    spelling.
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/strkind.hpp"

namespace kov::authstore {

// One stored account. Source is carried over from what was read and every
// write through the store leaves it empty; so is Protocol, except where
// SetToken is given one. An empty Protocol means HTTPS.
struct HostAuth {
  std::string Token;
  std::string User;
  std::string Protocol;
  std::string Source;
  std::string Platform;  // "github", "gitlab", ...; may be empty

  friend bool operator==(const HostAuth&, const HostAuth&) = default;
};

// One repository pin. AuthType is not interpreted by the store ("kov-file",
// "gh-auth").
struct RepoAuth {
  std::string Host;
  std::string User;
  std::string AuthType;

  friend bool operator==(const RepoAuth&, const RepoAuth&) = default;
};

class StorageType : public core::StrKind<StorageType> {
 public:
  using StrKind::StrKind;
};

inline const StorageType StorageTypePlaintext{"plaintext"};
inline const StorageType StorageTypeSSHKey{"ssh-key"};
inline const StorageType StorageTypeKeyring{"keyring"};

using HostAuthMap = std::map<std::string, HostAuth>;
using RepoAuthMap = std::map<std::string, RepoAuth>;
using ActiveAccountMap = std::map<std::string, std::string>;

// The three maps as a file holds them; each may be absent.
struct authFileData {
  std::optional<HostAuthMap> Hosts;
  std::optional<RepoAuthMap> RepoToAuth;
  std::optional<ActiveAccountMap> ActiveAccounts;

  friend bool operator==(const authFileData&, const authFileData&) = default;
};

// The plaintext account file as read.
struct plaintextRead {
  authFileData data;
  bool found = false;    // a file with at least one section was read
  std::string path;      // the file read
  std::string raw;       // its content ("" when it could not be read)
  bool lenient = false;  // read only through the tolerant line reader
  // The file exists but could not be read (no permission, an I/O error, a
  // directory in its place): its accounts are unknown, so nothing may be
  // written over it.
  core::Error unreadable;
};

// Where a loaded store came from, so that a save can tell what another
// process wrote in the meantime and keep it.
struct authOrigin {
  bool loaded = false;        // false for NewAuthConfig
  std::string stamp;          // the raw content the store was read from
  authFileData base;          // the maps as read (all present)
  std::string keyPath;        // private key of the encrypted file, when known
  plaintextRead plain;        // the plaintext file as last read
};

class AuthConfig {
 public:
  AuthConfig();
  AuthConfig(const AuthConfig&) = delete;
  AuthConfig& operator=(const AuthConfig&) = delete;

  struct Lookup {
    std::string value;
    bool found = false;
  };

  Lookup GetToken(const std::string& host) const;
  Lookup GetTokenForUser(const std::string& host, const std::string& user) const;
  // The whole account GetTokenForUser answers from, when there is one.
  std::optional<HostAuth> GetAuthForUser(const std::string& host, const std::string& user) const;
  Lookup GetPlatformForHost(const std::string& host) const;
  // The named users of host's accounts, each once: the bare host's entry
  // first, then the further accounts in the order of their keys.
  std::vector<std::string> ListUsersForHost(const std::string& host) const;
  // protocol marks an account that git may use over that protocol only
  // ("http"); empty for the usual HTTPS account.
  void SetToken(const std::string& host, const std::string& token, const std::string& user,
                const std::string& platform, const std::string& protocol = "");
  // Replaces the token of the host's account whose user is exactly user,
  // keeping its platform, protocol and source; false when the host keeps no
  // account of that user (nothing changes then).
  bool RefreshToken(const std::string& host, const std::string& user, const std::string& token);
  void RemoveHost(const std::string& host);
  // Removes user's account of host (under the bare host or under
  // "user@host") and the pins to it; the host's other entries stay as they
  // are, keys included. When user was the host's active account
  // (GetActiveAccount: recorded, or taken as active), the first
  // account left in ListUsersForHost's order (the bare host's entry, then
  // the further accounts by key) becomes the active one, so that a host with
  // accounts always keeps one; with none left the host has no active
  // account. False when host keeps no account of user (nothing changes
  // then).
  bool RemoveAccount(const std::string& host, const std::string& user);
  HostAuthMap ListHosts() const;
  // The spelling the store keeps host's accounts under: host itself when a
  // key spells it so, else the first stored host that names the same server
  // as DNS reads names (hostname::SameHost), else host as given.
  std::string StoredHostFor(const std::string& host) const;

  std::optional<RepoAuth> GetRepoAuth(const std::string& repoKey) const;
  void SetRepoAuth(const std::string& repoKey, const RepoAuth& auth);
  RepoAuthMap ListRepoToAuth() const;

  // The host's active account: the one recorded, else the account the
  // commands take when none is (the bare host's entry, else the first
  // further account by key), so that the listings, the commands and git's
  // helper name the same one. Not found for a host whose first account has
  // no user name. A change of a host with several accounts and none
  // recorded (a login without a user name, a new token, a pin, a logout)
  // records that account as the active one, so that the next save keeps
  // it.
  Lookup GetActiveAccount(const std::string& host) const;
  core::Error SetActiveAccount(const std::string& host, const std::string& user);

  StorageType GetStorageType() const;

  // Validates every account and pin, then writes the store to the storage
  // the user chose (auth_store.cpp). SaveWithoutKeyring never touches the
  // system keychain.
  core::Error Save();
  core::Error SaveWithoutKeyring();
  core::Error save(bool withoutKeyring);
  // save for a caller that already holds the account store's lock
  // (LockAuthStore, auth_store.hpp) around its load, change and save.
  core::Error saveLocked(bool withoutKeyring);

  // A copy of the three maps, all present.
  authFileData data() const;

 private:
  friend class authStoreAccess;

  // ListUsersForHost for a caller that holds mu_.
  std::vector<std::string> usersOf(const std::string& host) const;
  // The user of host's first account (the bare host's entry, else the
  // first further account by key), for a caller that holds mu_; empty when
  // that entry names no user.
  std::string usedAccountOf(const std::string& host) const;
  // Records usedAccountOf as host's active account when host keeps several
  // accounts and none is recorded (the caller holds mu_ exclusively).
  void recordUsedAccount(const std::string& host);

  mutable std::shared_mutex mu_;
  HostAuthMap hosts_;
  RepoAuthMap repoToAuth_;
  ActiveAccountMap activeAccounts_;
  StorageType storageType_;
  authOrigin origin_;
};

std::shared_ptr<AuthConfig> NewAuthConfig();

// Whether key is one of host's user keys ("user@host").
bool isUserKeyOf(const std::string& key, const std::string& host);

}  // namespace kov::authstore
