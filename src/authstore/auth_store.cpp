/*
 * Loads the accounts from the chosen storage (system keychain, SSH-key-encrypted file or plaintext
 * file) into an AuthConfig, saves them back, and sets up or migrates storages. inspect takes a
 * snapshot of every storage and picks one, readData turns a snapshot into accounts (a plaintext
 * file first), and loadWith records the snapshot's stamp and data as the config's origin.
 * saveLocked inspects again, merges entry by entry against what another process saved when the
 * stamp changed, writes to the target storage and then records a fresh origin. The set-up
 * functions take the store lock, refuse an unreadable plaintext file, write the new storage and
 * only then remove the other copies.
 */
#include "authstore/auth_store.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "authstore/auth_file.hpp"
#include "authstore/auth_lock.hpp"
#include "authstore/auth_reader.hpp"
#include "config/paths.hpp"
#include "config/validate.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "secureauth/encrypted_file.hpp"
#include "secureauth/keyring.hpp"
#include "secureauth/migrate.hpp"

namespace kov::authstore {

// Writes a loaded snapshot into an AuthConfig's private fields under its mutex; an absent section
// becomes an empty map, so a filled config always holds three maps.
class authStoreAccess {
 public:
  static void fill(AuthConfig& c, const authFileData& d, StorageType type, authOrigin origin) {
    std::unique_lock lk(c.mu_);
    c.hosts_ = d.Hosts.value_or(HostAuthMap{});
    c.repoToAuth_ = d.RepoToAuth.value_or(RepoAuthMap{});
    c.activeAccounts_ = d.ActiveAccounts.value_or(ActiveAccountMap{});
    c.storageType_ = std::move(type);
    c.origin_ = std::move(origin);
  }
};

namespace {

// Makes every absent map present and empty, so later code may dereference Hosts, RepoToAuth and
// ActiveAccounts without checks; merge3 and the end of saveLocked rely on it.
authFileData present(authFileData d) {
  if (!d.Hosts) d.Hosts.emplace();
  if (!d.RepoToAuth) d.RepoToAuth.emplace();
  if (!d.ActiveAccounts) d.ActiveAccounts.emplace();
  return d;
}

// Field-by-field copy into the keychain's types; an absent section gives an empty one.
secureauth::KeyringData toKeyring(const authFileData& d) {
  secureauth::KeyringData k;
  for (const auto& [key, a] : d.Hosts.value_or(HostAuthMap{})) {
    k.Hosts[key] = {a.Token, a.User, a.Protocol, a.Source, a.Platform};
  }
  for (const auto& [key, r] : d.RepoToAuth.value_or(RepoAuthMap{})) k.RepoToAuth[key] = {r.Host, r.User, r.AuthType};
  k.ActiveAccounts = d.ActiveAccounts.value_or(ActiveAccountMap{});
  return k;
}

// The reverse of toKeyring; the result always has three present maps.
authFileData fromKeyring(const secureauth::KeyringData& k) {
  authFileData d = present({});
  for (const auto& [key, a] : k.Hosts) (*d.Hosts)[key] = {a.Token, a.User, a.Protocol, a.Source, a.Platform};
  for (const auto& [key, r] : k.RepoToAuth) (*d.RepoToAuth)[key] = {r.Host, r.User, r.AuthType};
  d.ActiveAccounts = k.ActiveAccounts;
  return d;
}

// What the storages hold right now, read without decrypting anything.
struct storeState {
  authFileStore::plaintextRead plain;
  std::string encryptedPath;
  bool encryptedExists = false;
  std::string envelopeRaw;
  std::string envelopeKeyPath;
  std::optional<secureauth::KeyringData> keyring;  // the item, when the keychain was asked and has one
  StorageType chosen = StorageTypePlaintext;

  // Equal stamps mean equal content in every storage.
  std::string stamp() const {
    std::string s;
    // Each part is length-prefixed, so boundaries cannot shift: path "ab" with raw "c" gives
    // "2:ab1:c", while "a" with "bc" gives "1:a2:bc".
    auto part = [&s](std::string_view v) {
      s += std::to_string(v.size());
      s += ':';
      s += v;
    };
    part(plain.path);
    part(plain.raw);
    part(encryptedExists ? envelopeRaw : "-");
    part(keyring ? secureauth::marshalKeyringData(*keyring) : "-");
    return s;
  }
};

// When the keychain is asked: always, never, or only when no plaintext file
// holds the accounts (which readData takes first whatever else holds some).
enum class keyringUse { ask, skip, unlessPlaintext };

keyringUse keyringUseOf(bool skipKeyring) { return skipKeyring ? keyringUse::skip : keyringUse::ask; }

// known: the plaintext file as this process last read it, when it has.
core::Result<storeState> inspect(const authFileStore& fs, keyringUse use, const plaintextRead* known = nullptr) {
  storeState s;
  auto plain = fs.loadPlaintext(known);
  if (!plain) return plain.err();
  s.plain = std::move(*plain);
  if (auto p = secureauth::Path(); p && !p->empty()) {
    s.encryptedPath = *p;
    // The file counts as existing even when reading it fails; then envelopeRaw stays empty, and a
    // failed envelope parse leaves envelopeKeyPath empty.
    if (fs.stat(*p)) {
      s.encryptedExists = true;
      if (auto raw = fs.readFile(*p)) {
        s.envelopeRaw = std::move(*raw);
        if (auto env = secureauth::parseEnvelope(*p, s.envelopeRaw)) s.envelopeKeyPath = env->KeyPath;
      }
    }
  }
  // Opening the keychain is a round trip to the session bus: a lookup that
  // the plaintext file answers does without it.
  bool askKeyring = use == keyringUse::ask || (use == keyringUse::unlessPlaintext && !s.plain.found);
  if (askKeyring && secureauth::KeyringAvailable()) {
    auto k = secureauth::LoadFromKeyring();
    // A keychain read error aborts the whole inspection rather than falling back to another
    // storage.
    if (!k) return k.err();
    s.keyring = std::move(*k);
  }
  // Precedence is keychain item, then encrypted file, then plaintext; when the keychain is
  // skipped, keyring stays empty, so an existing encrypted file is chosen even if an item exists.
  s.chosen = s.keyring ? StorageTypeKeyring : s.encryptedExists ? StorageTypeSSHKey : StorageTypePlaintext;
  return s;
}

struct storeData {
  authFileData data;
  std::string keyPath;
};

// The accounts the state holds: a plaintext file first (one left beside a
// secure storage by an older version holds the newest data), else the
// chosen secure storage.
core::Result<storeData> readData(const storeState& s) {
  // The envelope's key path goes along, so a later save to the encrypted file still knows which
  // key to use.
  if (s.plain.found) return storeData{present(s.plain.data), s.envelopeKeyPath};
  if (s.chosen == StorageTypeKeyring) return storeData{fromKeyring(*s.keyring), ""};
  if (s.chosen == StorageTypeSSHKey) {
    auto r = secureauth::Load(s.encryptedPath);
    if (!r) return core::Errorf("failed to read the encrypted account file %s: %w", s.encryptedPath, r.err());
    auto d = unmarshalAuthFileDataWithRepairInfo(r->payload);
    if (!d) return core::Errorf("failed to decode the encrypted account file %s: %w", s.encryptedPath, d.err());
    return storeData{present(std::move(d->data)), r->keyPath};
  }
  // Plaintext chosen but no file found: three empty maps.
  return storeData{present({}), ""};
}

// Applies what this process changed since it loaded (mine against base)
// to what the storage holds now (current), entry by entry.
template <class Map>
Map merge3(const Map& base, const Map& mine, Map current) {
  // Example: base {a:1,b:2}, mine {a:1,b:3,c:4}, current {a:5,b:2}; a is untouched here so it
  // stays 5, b becomes 3 and c is added, giving {a:5,b:3,c:4}. A key in base but not in mine is
  // erased from current. Keys in both maps are visited twice, which is harmless because the visit
  // gives the same result each time.
  auto visit = [&](const auto& key) {
    auto b = base.find(key);
    auto m = mine.find(key);
    bool inBase = b != base.end(), inMine = m != mine.end();
    if (inBase == inMine && (!inBase || b->second == m->second)) return;  // untouched here
    if (inMine) {
      current[key] = m->second;
    } else {
      current.erase(key);
    }
  };
  for (const auto& kv : base) visit(kv.first);
  for (const auto& kv : mine) visit(kv.first);
  return current;
}

authFileData merge3(const authFileData& base, const authFileData& mine, const authFileData& current) {
  // Dereferences all three maps of every argument, so each must be present; origin data, members
  // and readData results all satisfy this.
  return authFileData{merge3(*base.Hosts, *mine.Hosts, *current.Hosts),
                      merge3(*base.RepoToAuth, *mine.RepoToAuth, *current.RepoToAuth),
                      merge3(*base.ActiveAccounts, *mine.ActiveAccounts, *current.ActiveAccounts)};
}

core::Error removeEncryptedFile() {
  auto p = secureauth::Path();
  // No configured path means no encrypted file to remove; a file already gone is not an error.
  if (!p || p->empty()) return {};
  if (std::remove(p->c_str()) != 0 && errno != ENOENT) {
    return core::Errorf("failed to remove the encrypted account file: %s", core::PathError("remove", *p, errno));
  }
  return {};
}

// Writes data into the keychain and, once the write is confirmed, removes
// every other copy.
core::Error setupKeyringLocked(const authFileStore& fs, const authFileData& data) {
  // The order matters: other copies are removed only after a successful and verified keychain
  // write, so a failure leaves the old storages intact.
  if (auto err = secureauth::SaveToKeyring(toKeyring(data))) return core::Errorf("failed to save to keyring: %w", err);
  if (!secureauth::KeyringExists()) return core::NewError("keyring write could not be verified");
  if (auto err = fs.removePlaintext()) return err;
  return removeEncryptedFile();
}

core::Error keyringUnavailable() { return core::NewError("system keyring is not available on this platform"); }

}  // namespace

namespace {

core::Result<std::shared_ptr<AuthConfig>> loadWith(keyringUse use) {
  authFileStore fs = defaultAuthFileStore();
  auto s = inspect(fs, use);
  if (!s) return s.err();
  warnUnreadable(s->plain);
  auto d = readData(*s);
  if (!d) return d.err();
  auto cfg = NewAuthConfig();
  authStoreAccess::fill(*cfg, d->data, s->chosen,
                        authOrigin{true, s->stamp(), d->data, d->keyPath, std::move(s->plain)});
  return cfg;
}

}  // namespace

core::Result<std::shared_ptr<AuthConfig>> loadAuth(bool skipKeyring) { return loadWith(keyringUseOf(skipKeyring)); }
// Opens the keychain only when no plaintext file was found.
core::Result<std::shared_ptr<AuthConfig>> LoadAuthForLookup() { return loadWith(keyringUse::unlessPlaintext); }
core::Result<std::shared_ptr<AuthConfig>> LoadAuth() { return loadAuth(false); }
core::Result<std::shared_ptr<AuthConfig>> LoadAuthWithoutKeyring() { return loadAuth(true); }

core::Error AuthConfig::Save() { return save(false); }
core::Error AuthConfig::SaveWithoutKeyring() { return save(true); }

core::Error AuthConfig::save(bool withoutKeyring) {
  // The lock is released when it goes out of scope, after saveLocked returns.
  auto lock = LockAuthStore();
  if (!lock) return lock.err();
  return saveLocked(withoutKeyring);
}

core::Error AuthConfig::saveLocked(bool withoutKeyring) {
  // mu_ is held for the whole save, so this config's maps cannot change between validation, merge
  // and write-back.
  std::unique_lock lk(mu_);
  for (const auto& [key, a] : hosts_) {
    // Every entry is validated before any storage is touched; the first invalid one aborts with
    // nothing written.
    if (auto err = config::ValidateAuthConfig(key, "", a.User, a.Token)) {
      return core::Errorf("invalid auth config for host %s: %w", key, err);
    }
  }
  for (const auto& [key, r] : repoToAuth_) {
    if (auto err = config::ValidateAuthConfig(r.Host, "", r.User, "")) {
      return core::Errorf("invalid repo auth config for %s: %w", key, err);
    }
  }

  authFileStore fs = defaultAuthFileStore();
  auto s = inspect(fs, keyringUseOf(withoutKeyring), &origin_.plain);
  if (!s) return s.err();
  // Every storage target replaces or removes the plaintext file.
  if (auto err = refuseUnreadable(s->plain)) return err;

  authFileData mine{hosts_, repoToAuth_, activeAccounts_};
  authFileData data = mine;
  // A key path read from the envelope now on disk takes precedence over the one recorded at load.
  std::string keyPath = s->envelopeKeyPath.empty() ? origin_.keyPath : s->envelopeKeyPath;
  // A config that was not loaded skips the merge and overwrites; otherwise a changed stamp means
  // another process saved, e.g. it added a host, and that host survives the merge.
  if (origin_.loaded && s->stamp() != origin_.stamp) {
    // Another process saved since this store was loaded: keep its changes.
    auto current = readData(*s);
    if (!current) return current.err();
    data = merge3(origin_.base, mine, current->data);
    if (!current->keyPath.empty()) keyPath = current->keyPath;
  }

  // A snapshot that shows only plaintext (e.g. the keychain was skipped) must not downgrade a
  // config loaded from secure storage: the target stays the storage the config came from.
  StorageType target = s->chosen;
  if (target == StorageTypePlaintext && storageType_ == StorageTypeKeyring) {
    if (withoutKeyring) {
      return core::NewError("the accounts are kept in the system keychain, which this operation does not use");
    }
    target = StorageTypeKeyring;
  } else if (target == StorageTypePlaintext && storageType_ == StorageTypeSSHKey) {
    target = StorageTypeSSHKey;
  }

  // Every storage target replaces or removes the plaintext file: one that
  // only the tolerant reader could read is kept aside first.
  if (s->plain.lenient) {
    if (auto b = fs.backupPlaintext(s->plain.path, s->plain.raw); !b) return b.err();
  }

  core::Error err;
  if (target == StorageTypeKeyring) {
    err = secureauth::SaveToKeyring(toKeyring(data));
    // The plaintext file is removed only after the secure write succeeds.
    if (!err) err = fs.removePlaintext();
  } else if (target == StorageTypeSSHKey) {
    std::string path = s->encryptedPath;
    if (path.empty()) {
      // No encrypted file was seen, so the configured path is asked for again.
      auto p = secureauth::Path();
      if (!p) return p.err();
      path = *p;
    }
    if (keyPath.empty()) return core::Errorf("the encrypted account file %s names no SSH key", path);
    err = secureauth::Save(path, keyPath, marshalAuthFileRepairForm(data));
    if (!err) err = fs.removePlaintext();
  } else {
    err = fs.savePlaintext(data);
  }
  if (err) return err;

  // The members take the merged data, so this config reflects exactly what was written.
  hosts_ = *data.Hosts;
  repoToAuth_ = *data.RepoToAuth;
  activeAccounts_ = *data.ActiveAccounts;
  storageType_ = target;
  // A fresh stamp becomes the new base; if inspection fails the stamp is empty, which never equals
  // a computed one (that always has a length prefix), so the next save reads and merges.
  auto after = inspect(fs, keyringUseOf(withoutKeyring));
  origin_ = after ? authOrigin{true, after->stamp(), std::move(data), keyPath, std::move(after->plain)}
                  : authOrigin{true, std::string(), std::move(data), keyPath};
  return {};
}

core::Result<std::unique_ptr<authStoreLock>> LockAuthStore() { return lockAuthStore(defaultAuthFileStore()); }

void SetAuthPassphraseProvider(secureauth::PassphraseProvider provider) {
  secureauth::SetPassphraseProvider(std::move(provider));
}

bool KeyringAvailable() { return secureauth::KeyringAvailable(); }
bool KeyringExists() { return secureauth::KeyringExists(); }

core::Result<StorageType> DetectActiveStorageType() {
  // Same precedence as inspect; the paths call only surfaces a path error before answering
  // plaintext.
  if (secureauth::KeyringAvailable() && secureauth::KeyringExists()) return StorageTypeKeyring;
  if (secureauth::Exists()) return StorageTypeSSHKey;
  if (auto p = defaultAuthFileStore().paths(); !p) return p.err();
  return StorageTypePlaintext;
}

core::Result<MigrationSource> DetectKeyringMigrationSource() {
  if (secureauth::Exists()) return MigrationSource{StorageTypeSSHKey, true};
  authFileStore fs = defaultAuthFileStore();
  auto p = fs.paths();
  if (!p) return p.err();
  // Either the primary or the legacy plaintext path counts.
  if (fs.stat(p->primary) || fs.stat(p->legacy)) return MigrationSource{StorageTypePlaintext, true};
  if (secureauth::KeyringExists()) return MigrationSource{StorageTypeKeyring, true};
  return MigrationSource{};
}

namespace {

// Moving the accounts to another storage removes the plaintext file: one
// that cannot be read would take its accounts with it.
core::Error refuseUnreadablePlaintext(const authFileStore& fs) {
  auto plain = fs.loadPlaintext();
  if (!plain) return plain.err();
  return refuseUnreadable(*plain);
}

}  // namespace

core::Error SetupSecureAuthStorage(const std::string& keyPath) {
  // The key is named in the file and read again on every load, from any
  // working directory: keep it absolute.
  std::string key = keyPath;
  // Example: "id_rsa" from working directory /work becomes "/work/id_rsa"; if getcwd fails the
  // path stays relative.
  if (!key.empty() && key.front() != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) key = std::string(cwd) + "/" + key;
  }
  authFileStore fs = defaultAuthFileStore();
  auto lock = lockAuthStore(fs);
  if (!lock) return lock.err();
  if (auto err = refuseUnreadablePlaintext(fs)) return err;
  // Reads from whichever storage holds the accounts, keychain included; the lock is already held.
  auto cfg = loadAuth(false);
  if (!cfg) return cfg.err();
  auto path = secureauth::Path();
  if (!path) return path.err();
  // The encrypted file is written before anything is deleted, so a failure leaves the accounts
  // where they were.
  if (auto err = secureauth::Save(*path, key, marshalAuthFileRepairForm((*cfg)->data()))) return err;
  // A keychain item would still be chosen before the new file: the accounts
  // move out of it.
  if (secureauth::KeyringExists()) {
    if (auto err = secureauth::DeleteFromKeyring()) return err;
  }
  return fs.removePlaintext();
}

core::Error SetupKeyringStorageFromAuth(const std::shared_ptr<AuthConfig>& auth) {
  if (!secureauth::KeyringAvailable()) return keyringUnavailable();
  // Availability is checked first, so an unavailable keychain is reported even for a null config.
  if (!auth) return core::NewError("auth config is nil");
  authFileStore fs = defaultAuthFileStore();
  auto lock = lockAuthStore(fs);
  if (!lock) return lock.err();
  if (auto err = refuseUnreadablePlaintext(fs)) return err;
  return setupKeyringLocked(fs, auth->data());
}

core::Error SetupKeyringStorage() {
  if (!secureauth::KeyringAvailable()) return keyringUnavailable();
  authFileStore fs = defaultAuthFileStore();
  auto lock = lockAuthStore(fs);
  if (!lock) return lock.err();
  if (auto err = refuseUnreadablePlaintext(fs)) return err;
  auto cfg = loadAuth(false);
  if (!cfg) return cfg.err();
  return setupKeyringLocked(fs, (*cfg)->data());
}

core::Error SetupKeyringStorageFromSSH() {
  authFileStore fs = defaultAuthFileStore();
  auto lock = lockAuthStore(fs);
  if (!lock) return lock.err();
  auto migrated = secureauth::MigrateFromSSHKeyStorage();
  if (!migrated) return migrated.err();
  // Finding nothing to migrate is reported as an error.
  if (!*migrated) return core::NewError("no SSH-encrypted credentials found to migrate");
  return {};
}

}  // namespace kov::authstore
