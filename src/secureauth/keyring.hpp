#pragma once
// The account store as one item of the system keychain. The keychain is
// reached through a Keyring backend opened once per process (on Linux the
// Secret Service, secret_service.hpp); where none answers (no session bus, no
// Secret Service, a locked or absent default collection, no libsecret) the
// opening fails once, the failure is kept, and every operation here takes its
// "unavailable" branch while the rest of the program goes on with the two
// files.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace kov::secureauth {

struct HostAuthEntry {
  std::string Token;
  std::string User;
  std::string Protocol;
  std::string Source;
  std::string Platform;
  friend bool operator==(const HostAuthEntry&, const HostAuthEntry&) = default;
};

struct RepoAuthEntry {
  std::string Host;
  std::string User;
  std::string AuthType;
  friend bool operator==(const RepoAuthEntry&, const RepoAuthEntry&) = default;
};

// The item's payload, stored as compact JSON: "hosts" always, "repoToAuth"
// and "activeAccounts" when not empty.
struct KeyringData {
  std::map<std::string, HostAuthEntry> Hosts;
  std::map<std::string, RepoAuthEntry> RepoToAuth;
  std::map<std::string, std::string> ActiveAccounts;
  friend bool operator==(const KeyringData&, const KeyringData&) = default;
};

std::string marshalKeyringData(const KeyringData& d);
core::Result<KeyringData> unmarshalKeyringData(std::string_view json);

struct KeyringItem {
  std::string Key;
  std::string Data;
  std::string Label;
  std::string Description;
  bool KeychainNotTrustApplication = false;
  bool KeychainNotSynchronizable = false;
};

struct KeyringConfig {
  std::vector<std::string> AllowedBackends;
  std::string ServiceName;
  std::string KeychainName;
  bool KeychainTrustApplication = false;
};

// Only the system keychain (the Secret Service) is allowed; service and
// keychain "kov".
KeyringConfig nativeKeyringConfig();

inline constexpr const char* kKeyringItemKey = "kov-auth";

// A keyring backend.
class Keyring {
 public:
  virtual ~Keyring() = default;
  // The item under key; ErrKeyNotFound() when there is none.
  virtual core::Result<KeyringItem> Get(const std::string& key) = 0;
  // Stores the item, replacing any item under its key.
  virtual core::Error Set(const KeyringItem& item) = 0;
  // Removes the item under key; ErrKeyNotFound() when there is none.
  virtual core::Error Remove(const std::string& key) = 0;
};

const core::Error& ErrKeyNotFound();

// "system keyring is not available on this platform": the opening error when
// no keychain answers (the cause goes to the debug log).
core::Error ErrKeyringUnavailable();

using KeyringOpener = std::function<core::Result<std::shared_ptr<Keyring>>(const KeyringConfig&)>;

// The default opener: the session's Secret Service, or ErrKeyringUnavailable().
core::Result<std::shared_ptr<Keyring>> openNativeKeyring(const KeyringConfig& cfg);

// Opens the backend; tests install a fake one (and call
// resetKeyringForTesting so that the next use opens again). Process-wide
// because the keychain handle below is: the system keyring is opened once
// per process, on first use, and never retried.
inline KeyringOpener openKeyring = &openNativeKeyring;

// The process-wide keychain handle: opened on first use, never retried.
class KeyringStorage {
 public:
  // The opened backend, or null; the kept opening error.
  std::shared_ptr<Keyring> keyring();
  core::Error initErr();

 private:
  void open();
  std::once_flag once_;
  std::shared_ptr<Keyring> kr_;
  core::Error initErr_;
};

std::shared_ptr<KeyringStorage> GetKeyring();
void resetKeyringForTesting();

bool KeyringAvailable();
core::Error SaveToKeyring(const KeyringData& data);
// No payload and no error when the keychain holds no item.
core::Result<std::optional<KeyringData>> LoadFromKeyring();
bool KeyringExists();
// Removes the item; no error when there was none.
core::Error DeleteFromKeyring();

}  // namespace kov::secureauth
