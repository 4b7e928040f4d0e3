#include "secureauth/secret_service.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "core/duration.hpp"
#include "core/env.hpp"
#include "core/gofmt.hpp"
#include "lazylib/secret.hpp"

namespace kov::secureauth {

namespace {

// The item's attributes. The generic schema's name lets `secret-tool lookup
// service kov account kov-auth` show the item.
const SecretSchema& itemSchema() {
  static const SecretSchema schema = {"org.freedesktop.Secret.Generic",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return schema;
}

core::Error takeError(const lazylib::SecretApi* api, GError*& e, const char* fallback) {
  if (!e) return core::NewError(fallback);
  core::Error err = core::NewError(e->message ? e->message : fallback);
  api->g_error_free(e);
  e = nullptr;
  return err;
}

// Runs fn on a worker thread and waits at most timeout for it.
// On a time-out the call is cancelled and the worker left behind: it owns
// everything it touches.
template <class T>
core::Result<T> callWithDeadline(const lazylib::SecretApi* api, std::chrono::milliseconds timeout,
                                 std::function<core::Result<T>(GCancellable*)> fn) {
  struct State {
    const lazylib::SecretApi* api;
    GCancellable* cancellable;
    std::mutex mu;
    std::condition_variable cv;
    std::optional<core::Result<T>> result;
    ~State() { api->g_object_unref(cancellable); }
  };
  auto st = std::make_shared<State>();
  st->api = api;
  st->cancellable = api->g_cancellable_new();
  std::thread([st, fn = std::move(fn)] {
    auto r = fn(st->cancellable);
    std::lock_guard lk(st->mu);
    st->result.emplace(std::move(r));
    st->cv.notify_all();
  }).detach();
  std::unique_lock lk(st->mu);
  if (!st->cv.wait_for(lk, timeout, [&] { return st->result.has_value(); })) {
    api->g_cancellable_cancel(st->cancellable);
    return core::Errorf("the Secret Service did not answer within %s", core::Duration(timeout).String());
  }
  return std::move(*st->result);
}

// An error when the item exists but is locked (the lookup passes over
// locked items when nobody unlocks them). The service is asked for the
// items' object paths, not for item objects: an item object subscribes to
// its signals in libsecret's private main context, and when it is released
// after the call, the release of those subscriptions waits in that context,
// which nobody runs again, and their data is lost.
core::Error lockedItem(const lazylib::SecretApi* api, const std::string& service, const std::string& key,
                       GCancellable* c) {
  GError* e = nullptr;
  SecretService* secrets = api->secret_service_get_sync(SECRET_SERVICE_NONE, c, &e);
  if (!secrets) return takeError(api, e, "search failed");
  // The attributes libsecret stores with the item, the schema's name too.
  GVariant* query = api->g_variant_new_parsed("({'service': %s, 'account': %s, 'xdg:schema': %s},)",
                                              service.c_str(), key.c_str(), itemSchema().name);
  GVariant* reply = api->g_dbus_proxy_call_sync(reinterpret_cast<GDBusProxy*>(secrets), "SearchItems", query,
                                                G_DBUS_CALL_FLAGS_NONE, -1, c, &e);
  api->g_object_unref(secrets);
  if (!reply) return takeError(api, e, "search failed");
  GVariant* locked = api->g_variant_get_child_value(reply, 1);  // (unlocked, locked) paths
  bool anyLocked = api->g_variant_n_children(locked) > 0;
  api->g_variant_unref(locked);
  api->g_variant_unref(reply);
  if (anyLocked) return core::NewError("the keyring that holds the item is locked");
  return {};
}

class SecretServiceKeyring : public Keyring {
 public:
  SecretServiceKeyring(const lazylib::SecretApi* api, std::string service) : api_(api), service_(std::move(service)) {}

  core::Result<KeyringItem> Get(const std::string& key) override {
    return callWithDeadline<KeyringItem>(
        api_, SecretServiceItemTimeout, [api = api_, service = service_, key](GCancellable* c) -> core::Result<KeyringItem> {
          GError* e = nullptr;
          gchar* secret = api->secret_password_lookup_sync(&itemSchema(), c, &e, "service", service.c_str(),
                                                           "account", key.c_str(), nullptr);
          if (e) {
            if (secret) api->secret_password_free(secret);
            return takeError(api, e, "lookup failed");
          }
          if (!secret) {
            // Not found among the unlocked items; a locked one is no
            // absence of accounts.
            if (auto err = lockedItem(api, service, key, c)) return err;
            return ErrKeyNotFound();
          }
          KeyringItem item;
          item.Key = key;
          item.Data = secret;
          api->secret_password_free(secret);  // wipes the copy libsecret held
          return item;
        });
  }

  core::Error Set(const KeyringItem& item) override {
    auto r = callWithDeadline<bool>(
        api_, SecretServiceItemTimeout, [api = api_, service = service_, item](GCancellable* c) -> core::Result<bool> {
          GError* e = nullptr;
          gboolean ok = api->secret_password_store_sync(&itemSchema(), SECRET_COLLECTION_DEFAULT,
                                                        item.Label.c_str(), item.Data.c_str(), c, &e, "service",
                                                        service.c_str(), "account", item.Key.c_str(), nullptr);
          if (!ok || e) return takeError(api, e, "the Secret Service refused the item");
          return true;
        });
    return r ? core::Error() : r.err();
  }

  core::Error Remove(const std::string& key) override {
    auto r = callWithDeadline<bool>(api_, SecretServiceItemTimeout, [api = api_, service = service_, key](GCancellable* c) -> core::Result<bool> {
      GError* e = nullptr;
      gboolean removed = api->secret_password_clear_sync(&itemSchema(), c, &e, "service", service.c_str(), "account",
                                                         key.c_str(), nullptr);
      if (e) return takeError(api, e, "removal failed");
      return bool(removed);
    });
    if (!r) return r.err();
    return *r ? core::Error() : ErrKeyNotFound();
  }

 private:
  const lazylib::SecretApi* api_;
  std::string service_;
};

// Whether GIO can find a session bus at all: an address in the environment,
// the per-user bus socket, or an X display to start one for. Without any of
// them libsecret is not even loaded.
bool sessionBusConceivable() {
  if (!core::Getenv("DBUS_SESSION_BUS_ADDRESS").empty()) return true;
  if (auto run = core::Getenv("XDG_RUNTIME_DIR"); !run.empty()) {
    struct stat st{};
    if (::stat((run + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
  }
  return !core::Getenv("DISPLAY").empty();
}

}  // namespace

core::Result<std::shared_ptr<Keyring>> openSecretService(const KeyringConfig& cfg) {
  if (!sessionBusConceivable()) return core::NewError("no D-Bus session bus");
  auto api = lazylib::Secret();
  if (!api) return api.err();
  auto opened = callWithDeadline<bool>(*api, SecretServiceTimeout, [api = *api](GCancellable* c) -> core::Result<bool> {
    GError* e = nullptr;
    SecretService* service = api->secret_service_get_sync(SECRET_SERVICE_NONE, c, &e);
    if (!service) return takeError(api, e, "cannot reach the Secret Service");
    SecretCollection* coll = api->secret_collection_for_alias_sync(service, "default", SECRET_COLLECTION_NONE, c, &e);
    api->g_object_unref(service);
    if (e) {
      if (coll) api->g_object_unref(coll);
      return takeError(api, e, "cannot read the default collection");
    }
    if (!coll) return core::NewError("the Secret Service has no default collection");
    bool locked = api->secret_collection_get_locked(coll);
    api->g_object_unref(coll);
    if (locked) return core::NewError("the default collection is locked");
    return true;
  });
  if (!opened) return opened.err();
  return std::shared_ptr<Keyring>(std::make_shared<SecretServiceKeyring>(*api, cfg.ServiceName));
}

}  // namespace kov::secureauth
