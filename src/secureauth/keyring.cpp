/*
 * Keeps the account store as one item of the system keychain through a single process-wide handle.
 * GetKeyring creates the KeyringStorage on its first call. The first keyring() or initErr() call
 * on it runs the opener once, either the installed openKeyring or the native Secret Service, and
 * keeps the backend or the error for the life of that handle. Save, load and delete all go through
 * that handle with the fixed item key and fail early with the kept error. The payload is written
 * as compact JSON by hand and read back with nlohmann::json.
 */
#include "secureauth/keyring.hpp"

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "logger/logger.hpp"
#include "secureauth/secret_service.hpp"

namespace kov::secureauth {

// One static error object, returned by reference on each call, for comparisons with core::Is.
const core::Error& ErrKeyNotFound() {
  static const core::Error e = core::NewError("The specified item could not be found in the keyring");
  return e;
}

// Builds a new error value on each call.
core::Error ErrKeyringUnavailable() { return core::NewError("system keyring is not available on this platform"); }

KeyringConfig nativeKeyringConfig() {
  return KeyringConfig{{"secret-service"}, "kov", "kov", true};
}

// The real cause goes only to the debug log; callers see the generic unavailable error.
core::Result<std::shared_ptr<Keyring>> openNativeKeyring(const KeyringConfig& cfg) {
  auto kr = openSecretService(cfg);
  if (!kr) {
    logger::Debug("System keyring not available", "error", kr.err().what());
    return ErrKeyringUnavailable();
  }
  return kr;
}

void KeyringStorage::open() {
  // std::call_once lets the first caller open the backend while concurrent callers wait; later
  // calls do nothing, even after a failure, so opening is never retried for this handle.
  std::call_once(once_, [this] {
    // The opener is copied before use; an empty one falls back to the native opener.
    KeyringOpener opener = openKeyring;
    auto kr = opener ? opener(nativeKeyringConfig()) : openNativeKeyring(nativeKeyringConfig());
    if (!kr) {
      initErr_ = core::Errorf("failed to open keyring: %w", kr.err());
    } else {
      kr_ = *kr;
    }
  });
}

std::shared_ptr<Keyring> KeyringStorage::keyring() {
  open();
  // Null whenever opening failed, so callers check initErr first.
  return initErr_ ? nullptr : kr_;
}

core::Error KeyringStorage::initErr() {
  open();
  return initErr_;
}

namespace {

// handleMu guards the shared handle; resetKeyringForTesting drops it so the next GetKeyring builds
// a fresh KeyringStorage that opens again, while holders of the old pointer keep the old one.
std::mutex handleMu;
std::shared_ptr<KeyringStorage>& handle() {
  static std::shared_ptr<KeyringStorage> h;
  return h;
}

}  // namespace

std::shared_ptr<KeyringStorage> GetKeyring() {
  std::lock_guard lk(handleMu);
  auto& h = handle();
  if (!h) h = std::make_shared<KeyringStorage>();
  return h;
}

void resetKeyringForTesting() {
  std::lock_guard lk(handleMu);
  handle().reset();
}

bool KeyringAvailable() {
  auto ks = GetKeyring();
  return !ks->initErr() && ks->keyring();
}

std::string marshalKeyringData(const KeyringData& d) {
  // first is shared by the key lambda and reset at each section, so commas fall only between
  // entries. Example: one host "h" with token "t" gives
  // {"hosts":{"h":{"token":"t","user":"","protocol":"","source":""}}}. std::map iterates in key
  // order, so equal data gives equal text.
  std::string out = "{\"hosts\":{";
  bool first = true;
  auto key = [&](const std::string& k) {
    if (!first) out += ",";
    first = false;
    core::AppendJSONString(out, k);
    out += ":";
  };
  auto field = [&](const char* name, const std::string& v, bool comma = true) {
    if (comma) out += ",";
    out += "\"";
    out += name;
    out += "\":";
    core::AppendJSONString(out, v);
  };
  for (const auto& [k, a] : d.Hosts) {
    key(k);
    out += "{";
    // token opens each object without a leading comma; platform is written only when set.
    field("token", a.Token, false);
    field("user", a.User);
    field("protocol", a.Protocol);
    field("source", a.Source);
    if (!a.Platform.empty()) field("platform", a.Platform);
    out += "}";
  }
  out += "}";
  if (!d.RepoToAuth.empty()) {
    out += ",\"repoToAuth\":{";
    first = true;
    for (const auto& [k, r] : d.RepoToAuth) {
      key(k);
      out += "{";
      field("host", r.Host, false);
      field("user", r.User);
      field("authType", r.AuthType);
      out += "}";
    }
    out += "}";
  }
  if (!d.ActiveAccounts.empty()) {
    out += ",\"activeAccounts\":{";
    first = true;
    for (const auto& [k, u] : d.ActiveAccounts) {
      key(k);
      core::AppendJSONString(out, u);
    }
    out += "}";
  }
  out += "}";
  return out;
}

// Absent or null sections and null entries give empty values; a field of another JSON type makes
// get throw, and that exception's text becomes the returned error.
core::Result<KeyringData> unmarshalKeyringData(std::string_view text) {
  KeyringData d;
  try {
    auto j = nlohmann::json::parse(text);
    if (!j.is_object()) return core::NewError("keyring payload is not a JSON object");
    auto str = [](const nlohmann::json& o, const char* k) {
      auto it = o.find(k);
      return it != o.end() && !it->is_null() ? it->get<std::string>() : std::string();
    };
    auto section = [&](const char* k) -> const nlohmann::json* {
      auto it = j.find(k);
      return it != j.end() && !it->is_null() ? &*it : nullptr;
    };
    if (auto* hosts = section("hosts")) {
      for (const auto& [k, v] : hosts->items()) {
        d.Hosts[k] = v.is_null() ? HostAuthEntry{}
                                 : HostAuthEntry{str(v, "token"), str(v, "user"), str(v, "protocol"),
                                                 str(v, "source"), str(v, "platform")};
      }
    }
    if (auto* pins = section("repoToAuth")) {
      for (const auto& [k, v] : pins->items()) {
        d.RepoToAuth[k] =
            v.is_null() ? RepoAuthEntry{} : RepoAuthEntry{str(v, "host"), str(v, "user"), str(v, "authType")};
      }
    }
    if (auto* active = section("activeAccounts")) {
      for (const auto& [k, v] : active->items()) d.ActiveAccounts[k] = v.is_null() ? "" : v.get<std::string>();
    }
  } catch (const nlohmann::json::exception& ex) {
    return core::NewError(ex.what());
  }
  return d;
}

core::Error SaveToKeyring(const KeyringData& data) {
  auto ks = GetKeyring();
  if (auto err = ks->initErr()) return core::Errorf("keyring not available: %w", err);
  // A fixed label and description with both keychain flags false, stored under kKeyringItemKey;
  // Set replaces any earlier item.
  KeyringItem item{kKeyringItemKey, marshalKeyringData(data), "KOV Authentication Data (macOS Keychain)",
                   "KOV CLI authentication credentials", false, false};
  if (auto err = ks->keyring()->Set(item)) return core::Errorf("failed to save to keyring: %w", err);
  return {};
}

core::Result<std::optional<KeyringData>> LoadFromKeyring() {
  auto ks = GetKeyring();
  if (auto err = ks->initErr()) return core::Errorf("keyring not available: %w", err);
  auto item = ks->keyring()->Get(kKeyringItemKey);
  if (!item) {
    // A missing item is no error: the result is an empty optional.
    if (core::Is(item.err(), ErrKeyNotFound())) return std::optional<KeyringData>{};
    return core::Errorf("failed to read from keyring: %w", item.err());
  }
  auto d = unmarshalKeyringData(item->Data);
  if (!d) return core::Errorf("failed to unmarshal auth data: %w", d.err());
  return std::optional<KeyringData>{std::move(*d)};
}

core::Error DeleteFromKeyring() {
  auto ks = GetKeyring();
  if (auto err = ks->initErr()) return core::Errorf("keyring not available: %w", err);
  auto err = ks->keyring()->Remove(kKeyringItemKey);
  // Deleting an item that is not there succeeds.
  if (err && !core::Is(err, ErrKeyNotFound())) return core::Errorf("failed to delete from keyring: %w", err);
  return {};
}

bool KeyringExists() {
  if (!KeyringAvailable()) return false;
  // Any failure of Get, a locked item included, counts as no item.
  return GetKeyring()->keyring()->Get(kKeyringItemKey).ok();
}

}  // namespace kov::secureauth
