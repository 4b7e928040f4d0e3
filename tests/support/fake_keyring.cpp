/*
 * Keeps keyring items in a map guarded by one mutex, and swaps the process-wide keyring opener for
 * the life of a ScopedKeyring. The opener hands out the shared fake, or always fails when none is
 * given. Each swap, and the restore of the saved opener, is followed by
 * secureauth::resetKeyringForTesting.
 */
#include "support/fake_keyring.hpp"

namespace kov::testing {

core::Result<secureauth::KeyringItem> FakeKeyring::Get(const std::string& key) {
  std::lock_guard lk(mu_);
  auto it = items.find(key);
  if (it == items.end()) return secureauth::ErrKeyNotFound();
  return it->second;
}

core::Error FakeKeyring::Set(const secureauth::KeyringItem& item) {
  std::lock_guard lk(mu_);
  // A preset error makes every Set fail without storing the item.
  if (failSet) return failSet;
  items[item.Key] = item;
  return {};
}

core::Error FakeKeyring::Remove(const std::string& key) {
  std::lock_guard lk(mu_);
  if (!items.erase(key)) return secureauth::ErrKeyNotFound();
  return {};
}

ScopedKeyring::ScopedKeyring(std::shared_ptr<FakeKeyring> fake) : saved_(secureauth::openKeyring) {
  if (fake) {
    secureauth::openKeyring = [fake](const secureauth::KeyringConfig&) -> core::Result<std::shared_ptr<secureauth::Keyring>> {
      // opens counts every time the opener is called, so a test can check how often the keyring
      // was opened.
      fake->opens++;
      return std::shared_ptr<secureauth::Keyring>(fake);
    };
  } else {
    secureauth::openKeyring = [](const secureauth::KeyringConfig&) -> core::Result<std::shared_ptr<secureauth::Keyring>> {
      return secureauth::ErrKeyringUnavailable();
    };
  }
  secureauth::resetKeyringForTesting();
}

ScopedKeyring::~ScopedKeyring() {
  secureauth::openKeyring = saved_;
  secureauth::resetKeyringForTesting();
}

}  // namespace kov::testing
