#pragma once
// libcurl, opened on first use. Only this header includes curl.h.
#ifndef CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_TYPECHECK
#endif
#include <curl/curl.h>

#include "core/result.hpp"
#include "lazylib/loader.hpp"

namespace kov::lazylib {

#define KOV_CURL_FUNCTIONS(X)                                                                                  \
  X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_reset) X(curl_easy_setopt)            \
  X(curl_easy_perform) X(curl_easy_getinfo) X(curl_easy_strerror) X(curl_slist_append) X(curl_slist_free_all) \
  X(curl_easy_escape) X(curl_easy_unescape) X(curl_free) X(curl_version) X(curl_mime_init) X(curl_mime_free)   \
  X(curl_mime_addpart) X(curl_mime_name) X(curl_mime_data) X(curl_mime_filedata) X(curl_mime_filename)         \
  X(curl_mime_type) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle) X(curl_multi_remove_handle) \
  X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_info_read)

struct CurlApi {
  KOV_CURL_FUNCTIONS(KOV_LAZY_MEMBER)
};

// The loaded and globally initialised libcurl; the first call loads it.
core::Result<const CurlApi*> Curl();

}  // namespace kov::lazylib
