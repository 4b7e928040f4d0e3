/*
 * Checks the Blowfish cipher and the bcrypt-based key derivation built on it. It compares sampled
 * entries of the initial P and S tables, encrypts fixed blocks under three keys, checks one known
 * derived key, and checks the argument values that bcryptPBKDF refuses.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "secureauth/bcrypt_pbkdf.hpp"

namespace kov::secureauth {
namespace {

// Renders each byte as two lowercase hex digits, high nibble first, so the byte 0x5b becomes "5b".
// Iterating as unsigned char keeps bytes above 0x7f from sign-extending into a negative table
// index.
std::string hex(std::string_view s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

TEST(Blowfish, TablesAreTheDigitsOfPi) {
  const auto& t = blowfishInitialTables();
  EXPECT_EQ(t.P[0], 0x243F6A88u);
  EXPECT_EQ(t.P[1], 0x85A308D3u);
  EXPECT_EQ(t.P[17], 0x8979FB1Bu);
  EXPECT_EQ(t.S[0][0], 0xD1310BA6u);
  EXPECT_EQ(t.S[1][0], 0x4B7A70E9u);
  EXPECT_EQ(t.S[3][255], 0x3AC372E6u);
}

TEST(Blowfish, PublishedTestVectors) {
  struct Case {
    std::string key;
    std::uint32_t l, r, wantL, wantR;
  };
  const Case cases[] = {
      {std::string(8, '\0'), 0, 0, 0x4EF99745, 0x6198DD78},
      {std::string(8, '\xff'), 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
      {"\x01\x23\x45\x67\x89\xAB\xCD\xEF", 0x11111111, 0x11111111, 0x61F9C380, 0x2281B096},
  };
  for (const auto& c : cases) {
    Blowfish bf(c.key);
    std::uint32_t l = c.l, r = c.r;
    bf.encrypt(l, r);
    EXPECT_EQ(l, c.wantL);
    EXPECT_EQ(r, c.wantR);
  }
}

TEST(BcryptPBKDF, KnownOutputAndLimits) {
  // Four rounds and a 32-byte output give a fixed result, so any change in the round function,
  // salt handling or output layout changes this hex string.
  auto key = bcryptPBKDF("password", "salt", 4, 32);
  ASSERT_TRUE(key.ok()) << key.err().what();
  EXPECT_EQ(hex(*key), "5bbf0cc293587f1c3635555c27796598d47e579071bf427e9d8fbe842aba34d9");
  // Longer outputs interleave the blocks.
  auto longer = bcryptPBKDF("password", "salt", 4, 48);
  ASSERT_TRUE(longer.ok());
  EXPECT_EQ(longer->size(), 48u);

  // The four refusals are an empty password, an empty salt, zero rounds and a 1025-byte output;
  // each must come back as an error result rather than a key.
  EXPECT_FALSE(bcryptPBKDF("", "salt", 4, 32).ok());
  EXPECT_FALSE(bcryptPBKDF("pw", "", 4, 32).ok());
  EXPECT_FALSE(bcryptPBKDF("pw", "salt", 0, 32).ok());
  EXPECT_FALSE(bcryptPBKDF("pw", "salt", 4, 1025).ok());
}

}  // namespace
}  // namespace kov::secureauth
