#include "lazylib/secret.hpp"

#include <mutex>

namespace kov::lazylib {

core::Result<const SecretApi*> Secret() {
  static SecretApi api;
  static core::Error err;
  static std::once_flag once;
  std::call_once(once, [] {
    // GLib's own functions are found through libsecret's dependencies.
    const Symbol symbols[] = {KOV_SECRET_FUNCTIONS(KOV_LAZY_SYMBOL)};
    err = Load({"libsecret-1.so.0"}, symbols);
  });
  if (err) return err;
  return static_cast<const SecretApi*>(&api);
}

}  // namespace kov::lazylib
