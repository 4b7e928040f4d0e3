#pragma once
// An in-memory keychain for tests: installed as the keyring backend for the
// life of the object, so that the keychain paths of the account store can
// run on a platform without one.
#include <map>
#include <memory>
#include <mutex>

#include "secureauth/keyring.hpp"

namespace kov::testing {

class FakeKeyring : public secureauth::Keyring {
 public:
  core::Result<secureauth::KeyringItem> Get(const std::string& key) override;
  core::Error Set(const secureauth::KeyringItem& item) override;
  core::Error Remove(const std::string& key) override;

  std::map<std::string, secureauth::KeyringItem> items;
  core::Error failSet;  // returned by Set when present
  int opens = 0;

 private:
  std::mutex mu_;
};

// Installs a backend (a FakeKeyring, or none for "cannot be opened": the
// opening fails as where no Secret Service answers) and restores the
// platform's own when it ends.
class ScopedKeyring {
 public:
  explicit ScopedKeyring(std::shared_ptr<FakeKeyring> fake);
  ~ScopedKeyring();
  ScopedKeyring(const ScopedKeyring&) = delete;
  ScopedKeyring& operator=(const ScopedKeyring&) = delete;

 private:
  secureauth::KeyringOpener saved_;
};

}  // namespace kov::testing
