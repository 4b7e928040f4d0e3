/*
 * Loads libcurl once per process, trying the versioned soname first, and globally initialises it
 * right after a successful load.
 */
#include "lazylib/curl.hpp"

#include <mutex>

#include "core/gofmt.hpp"

namespace kov::lazylib {

core::Result<const CurlApi*> Curl() {
  static CurlApi api;
  static core::Error err;
  static std::once_flag once;
  std::call_once(once, [] {
    const Symbol symbols[] = {KOV_CURL_FUNCTIONS(KOV_LAZY_SYMBOL)};
    err = Load({"libcurl.so.4", "libcurl.so"}, symbols);
    // Runs inside call_once, so initialisation happens only once; its failure is cached like a
    // load failure and is not retried.
    if (!err && api.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) err = core::NewError("curl initialisation failed");
  });
  if (err) return err;
  return static_cast<const CurlApi*>(&api);
}

}  // namespace kov::lazylib
