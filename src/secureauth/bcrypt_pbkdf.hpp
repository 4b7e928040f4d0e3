#pragma once
// bcrypt_pbkdf, the key derivation OpenSSH uses for passphrase-protected
// private keys in its own format, over the Blowfish cipher it is built on.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace kov::secureauth {

// Blowfish's initial state: the P-array and the four S-boxes, filled with
// the hexadecimal digits of the fraction of pi (computed once, on first
// use).
struct BlowfishTables {
  std::array<std::uint32_t, 18> P;
  std::array<std::array<std::uint32_t, 256>, 4> S;
};
const BlowfishTables& blowfishInitialTables();

// Plain Blowfish, for checking the tables against published vectors.
class Blowfish {
 public:
  explicit Blowfish(std::string_view key);
  void encrypt(std::uint32_t& l, std::uint32_t& r) const;

 private:
  BlowfishTables t_;
};

// Derives keyLen bytes from the passphrase and salt in the given number of
// rounds; fails on the inputs OpenSSH refuses (no passphrase, no salt, zero
// rounds, more than 1024 bytes).
core::Result<std::string> bcryptPBKDF(std::string_view pass, std::string_view salt, unsigned rounds,
                                     std::size_t keyLen);

}  // namespace kov::secureauth
