#pragma once
// libsecret (the Secret Service client) and the few GLib/GIO functions the
// keyring needs, opened on first use. Only the Secret Service backend
// includes this header: GLib's headers stay out of everything else.
#include <libsecret/secret.h>

#include "core/result.hpp"
#include "lazylib/loader.hpp"

namespace kov::lazylib {

#define KOV_SECRET_FUNCTIONS(X)                                                                   \
  X(secret_service_get_sync) X(secret_collection_for_alias_sync) X(secret_collection_get_locked)  \
  X(secret_password_store_sync) X(secret_password_lookup_sync) X(secret_password_clear_sync)      \
  X(secret_password_free) X(g_error_free) X(g_object_unref) X(g_cancellable_new)                  \
  X(g_cancellable_cancel) X(g_dbus_proxy_call_sync) X(g_variant_new_parsed)                       \
  X(g_variant_get_child_value) X(g_variant_n_children) X(g_variant_unref)

struct SecretApi {
  KOV_SECRET_FUNCTIONS(KOV_LAZY_MEMBER)
};

// The loaded libsecret; the first call loads it (GLib and GIO come with it).
core::Result<const SecretApi*> Secret();

}  // namespace kov::lazylib
