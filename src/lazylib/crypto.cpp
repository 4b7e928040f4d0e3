/*
 * Loads libcrypto once per process and returns the filled function table, or the cached load
 * error, on every call.
 */
#include "lazylib/crypto.hpp"

#include <atomic>
#include <mutex>

namespace kov::lazylib {

namespace {
std::atomic<bool> opened{false};
}

bool CryptoOpened() { return opened.load(); }

core::Result<const CryptoApi*> Crypto() {
  static CryptoApi api;
  static core::Error err;
  static std::once_flag once;
  std::call_once(once, [] {
    const Symbol symbols[] = {KOV_CRYPTO_FUNCTIONS(KOV_LAZY_SYMBOL)};
    err = Load({"libcrypto.so.3"}, symbols);
    // Set whether or not the load succeeded, so CryptoOpened reports that a load was attempted.
    opened = true;
  });
  if (err) return err;
  return static_cast<const CryptoApi*>(&api);
}

std::string CryptoErrorText(const CryptoApi& api) {
  unsigned long code = api.ERR_get_error();
  if (code == 0) return "unknown error";
  char buf[256];
  api.ERR_error_string_n(code, buf, sizeof buf);
  // Empties the rest of this thread's error queue, so leftover entries do not show up in a later
  // report.
  api.ERR_clear_error();
  return buf;
}

}  // namespace kov::lazylib
