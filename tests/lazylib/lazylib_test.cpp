/*
 * Checks the lazy loaders: Crypto() and Curl() resolve their library's functions into an API table
 * on first use, and Load reports either the library it could not open or the symbol it could not
 * find.
 */
#include <gtest/gtest.h>

#include "lazylib/crypto.hpp"
#include "lazylib/curl.hpp"
#include "lazylib/loader.hpp"

namespace kov::lazylib {
namespace {

TEST(Lazylib, CryptoLoadsAndWorks) {
  auto api = Crypto();
  ASSERT_TRUE(api.ok()) << api.err().what();
  unsigned char md[32];
  unsigned int len = 0;
  ASSERT_EQ((*api)->EVP_Digest("abc", 3, md, &len, (*api)->EVP_sha256(), nullptr), 1);
  ASSERT_EQ(len, 32u);
  // These are the first and last bytes of the standard SHA-256 test vector for "abc".
  EXPECT_EQ(md[0], 0xba);
  EXPECT_EQ(md[31], 0xad);
  // A second call hands back the same table pointer, so the library is resolved only once.
  EXPECT_EQ(*api, *Crypto());  // loaded once
}

TEST(Lazylib, CurlLoads) {
  auto api = Curl();
  ASSERT_TRUE(api.ok()) << api.err().what();
  EXPECT_NE(std::string((*api)->curl_version()).find("libcurl"), std::string::npos);
}

TEST(Lazylib, MissingLibraryOrSymbolIsAnError) {
  void* slot = nullptr;
  const Symbol none[] = {{"no_such_function_here", &slot}};
  auto err = Load({"libkov-does-not-exist.so"}, none);
  ASSERT_TRUE(err);
  EXPECT_NE(err.what().find("cannot load libkov-does-not-exist.so"), std::string::npos);
  // libcrypto itself opens, so only the symbol lookup fails, and the message names both.
  err = Load({"libcrypto.so.3"}, none);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what(), "cannot find no_such_function_here in libcrypto.so.3");
}

}  // namespace
}  // namespace kov::lazylib
