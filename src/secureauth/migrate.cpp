/*
 * Moves the accounts from the encrypted file into the system keychain. decodeEncryptedPayload
 * walks the decrypted YAML with small helpers that take null wherever a mapping or scalar is
 * expected and report the source line on a type mismatch. MigrateFromSSHKeyStorage checks the
 * keychain, decrypts the file with Load, converts and saves the data, and removes the file only
 * after a second look finds the item.
 */
#include "secureauth/migrate.hpp"

#include <cstdio>

#include "core/gofmt.hpp"
#include "secureauth/encrypted_file.hpp"
#include "yaml/reader.hpp"

namespace kov::secureauth {

namespace {

core::Error typeError(const yaml::Node& n, std::string_view want) {
  return core::Errorf("yaml: line %d: expected %s", n.line, want);
}

// A null scalar reads as an empty string; a mapping or sequence is a type error with its line.
core::Result<std::string> text(const yaml::Node& n) {
  if (n.kind != yaml::Kind::Scalar) return typeError(n, "a scalar");
  return n.isNull() ? std::string() : n.value;
}

// Calls fn(key, value) for each entry of a mapping; null is an empty one.
template <class F>
core::Error eachEntry(const yaml::Node* n, F fn) {
  // An absent or null node is an empty mapping, and the first error from fn stops the walk.
  if (!n || n->isNull()) return {};
  if (n->kind != yaml::Kind::Mapping) return typeError(*n, "a mapping");
  for (const auto& e : n->entries) {
    if (auto err = fn(e.key.value, e.value)) return err;
  }
  return {};
}

// Reads the named string fields of a mapping.
core::Error fields(const yaml::Node& n, std::initializer_list<std::pair<const char*, std::string*>> into) {
  if (n.isNull()) return {};
  if (n.kind != yaml::Kind::Mapping) return typeError(n, "a mapping");
  for (auto [key, field] : into) {
    // Keys that are not present leave their target unchanged, so an unset field stays empty.
    if (const yaml::Node* v = n.get(key)) {
      auto t = text(*v);
      if (!t) return t.err();
      *field = *t;
    }
  }
  return {};
}

}  // namespace

core::Result<KeyringData> decodeEncryptedPayload(std::string_view payload) {
  auto doc = yaml::Parse(payload);
  if (!doc) return doc.err();
  KeyringData d;
  // An empty or null document yields empty data, not an error.
  if (doc->isNull()) return d;
  if (doc->kind != yaml::Kind::Mapping) return typeError(*doc, "a mapping");
  auto err = eachEntry(doc->get("hosts"), [&](const std::string& k, const yaml::Node& v) {
    // The entry is created before its fields are read, so a host written as "h: ~" still appears,
    // with all fields empty.
    HostAuthEntry& a = d.Hosts[k];
    return fields(v, {{"token", &a.Token}, {"user", &a.User}, {"protocol", &a.Protocol}, {"source", &a.Source},
                      {"platform", &a.Platform}});
  });
  // Each section runs only if the previous one succeeded; the first error is returned and the
  // partial data is dropped.
  if (!err) {
    err = eachEntry(doc->get("repoToAuth"), [&](const std::string& k, const yaml::Node& v) {
      RepoAuthEntry& r = d.RepoToAuth[k];
      return fields(v, {{"host", &r.Host}, {"user", &r.User}, {"authType", &r.AuthType}});
    });
  }
  if (!err) {
    err = eachEntry(doc->get("activeAccounts"), [&](const std::string& k, const yaml::Node& v) -> core::Error {
      auto t = text(v);
      if (!t) return t.err();
      d.ActiveAccounts[k] = *t;
      return {};
    });
  }
  if (err) return err;
  return d;
}

core::Result<bool> MigrateFromSSHKeyStorage() {
  // When the keychain is unavailable this is false too, so the file is still decrypted and the
  // save below returns the unavailable error.
  if (KeyringExists()) return false;
  auto path = Path();
  if (!path) return path.err();
  if (!Exists()) return false;
  auto loaded = Load(*path);
  if (!loaded) return core::Errorf("failed to decrypt SSH storage: %w", loaded.err());
  auto data = decodeEncryptedPayload(loaded->payload);
  if (!data) return core::Errorf("failed to parse encrypted storage: %w", data.err());
  if (auto err = SaveToKeyring(*data)) return core::Errorf("failed to save to keyring: %w", err);
  // The keychain holds the accounts now; no second copy stays behind.
  if (!KeyringExists()) return core::NewError("keyring write could not be verified");
  std::remove(path->c_str());
  return true;
}

}  // namespace kov::secureauth
