/*
 * Derives keys with bcrypt_pbkdf: SHA-512 hashes of the password and of the counter-salted salt
 * feed a Blowfish-based hash that is iterated and XORed over the rounds. Its output bytes are
 * interleaved across the key. The Blowfish starting tables are not stored but computed once from
 * pi, using multi-limb fixed-point arithmetic and Machin's arctangent series.
 * blowfishInitialTables shares those tables between bcryptHash and the Blowfish class. SHA-512
 * comes from a crypto library loaded at runtime through lazylib. Intermediate secrets are zeroed
 * with explicit_bzero before return.
 */
#include "secureauth/bcrypt_pbkdf.hpp"

#include <cstring>
#include <mutex>
#include <string.h>
#include <vector>

#include "core/gofmt.hpp"
#include "lazylib/crypto.hpp"

namespace kov::secureauth {

namespace {

// Fixed-point numbers with one 32-bit integer limb followed by fraction
// limbs, most significant first.
using Fixed = std::vector<std::uint32_t>;

// x /= d; returns whether x is now zero. Limbs before `from` are known zero.
bool divSmall(Fixed& x, std::uint32_t d, std::size_t& from) {
  // This is long division from the most significant limb down; each step divides the remainder
  // joined to the next limb. `from` advances past limbs that became zero, so later calls skip
  // them.
  std::uint64_t rem = 0;
  for (std::size_t i = from; i < x.size(); i++) {
    std::uint64_t cur = (rem << 32) | x[i];
    x[i] = std::uint32_t(cur / d);
    rem = cur % d;
  }
  while (from < x.size() && x[from] == 0) from++;
  return from == x.size();
}

// acc += t, where the limbs of t before `from` count as zero.
void addTo(Fixed& acc, const Fixed& t, std::size_t from) {
  std::uint64_t carry = 0;
  std::size_t i = acc.size();
  // The loop works from the least significant limb up. It stops below `from` once no carry
  // remains, since t contributes nothing there.
  while (i-- > 0 && (i >= from || carry)) {
    std::uint64_t s = std::uint64_t(acc[i]) + (i >= from ? t[i] : 0) + carry;
    acc[i] = std::uint32_t(s);
    carry = s >> 32;
  }
}

// acc -= t, where the limbs of t before `from` count as zero.
void subFrom(Fixed& acc, const Fixed& t, std::size_t from) {
  std::int64_t borrow = 0;
  std::size_t i = acc.size();
  while (i-- > 0 && (i >= from || borrow)) {
    std::int64_t s = std::int64_t(acc[i]) - (i >= from ? t[i] : 0) - borrow;
    borrow = s < 0 ? 1 : 0;
    // A negative s is brought back into 0..2^32-1 by adding 2^32, and the borrow carries into the
    // next limb up.
    acc[i] = std::uint32_t(s + (borrow << 32));
  }
}

// out = x / d over the limbs from `from` on (x is zero before them).
void divInto(Fixed& out, const Fixed& x, std::uint32_t d, std::size_t from) {
  std::uint64_t rem = 0;
  for (std::size_t i = from; i < x.size(); i++) {
    std::uint64_t cur = (rem << 32) | x[i];
    out[i] = std::uint32_t(cur / d);
    rem = cur % d;
  }
}

// acc += sign * factor * arctan(1/m), by the Taylor series.
void addArctan(Fixed& acc, std::uint32_t factor, std::uint32_t m, bool negative) {
  // power holds factor/m^k for odd k; each term is power/k.
  Fixed power(acc.size(), 0), term(acc.size(), 0);
  power[0] = factor;
  std::size_t powerFrom = 0;
  // Starts from factor/m, the first power in the series.
  divSmall(power, m, powerFrom);
  bool add = !negative;
  for (std::uint32_t k = 1;; k += 2) {
    divInto(term, power, k, powerFrom);
    if (add) {
      addTo(acc, term, powerFrom);
    } else {
      subFrom(acc, term, powerFrom);
    }
    add = !add;
    // power is divided by m² for the next odd k. Both m² values, 25 and 57121, fit in 32 bits. The
    // series ends once power has truncated to zero.
    if (divSmall(power, m * m, powerFrom)) break;
  }
}

BlowfishTables computeTables() {
  constexpr std::size_t words = 18 + 4 * 256;
  constexpr std::size_t guard = 4;
  // One integer limb, one fraction limb per table word (18 + 1024), and 4 extra limbs that soak up
  // the truncation error of the two series, so the low table words come out exact.
  Fixed pi(1 + words + guard, 0);
  // Machin: pi = 16 arctan(1/5) - 4 arctan(1/239).
  addArctan(pi, 16, 5, false);
  addArctan(pi, 4, 239, true);
  BlowfishTables t{};
  // Limb 0 holds the integer part 3 and is skipped. The P words are the first 18 fraction limbs,
  // and the S boxes take the next 1024 in order.
  for (std::size_t i = 0; i < 18; i++) t.P[i] = pi[1 + i];
  for (std::size_t b = 0; b < 4; b++) {
    for (std::size_t i = 0; i < 256; i++) t.S[b][i] = pi[1 + 18 + b * 256 + i];
  }
  return t;
}

std::uint32_t f(const BlowfishTables& t, std::uint32_t x) {
  // The four bytes of x index the four S boxes from most to least significant. Their entries are
  // combined by add, XOR, add, with 32-bit wraparound.
  return ((t.S[0][x >> 24] + t.S[1][(x >> 16) & 0xff]) ^ t.S[2][(x >> 8) & 0xff]) + t.S[3][x & 0xff];
}

void encipher(const BlowfishTables& t, std::uint32_t& xl, std::uint32_t& xr) {
  std::uint32_t l = xl ^ t.P[0];
  std::uint32_t r = xr;
  // Each pass does two of the 16 rounds, using P[1] through P[16].
  for (int i = 1; i <= 16; i += 2) {
    r ^= f(t, l) ^ t.P[i];
    l ^= f(t, r) ^ t.P[i + 1];
  }
  // The halves come out swapped, with P[17] mixed in at the end.
  xl = r ^ t.P[17];
  xr = l;
}

// Four bytes of data, cyclically, big-endian.
std::uint32_t streamToWord(std::string_view data, std::size_t& pos) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; i++) {
    // Wraps to the start when the data runs out. For "abc", the first word takes the bytes a, b,
    // c, a.
    if (pos >= data.size()) pos = 0;
    w = (w << 8) | static_cast<unsigned char>(data[pos++]);
  }
  return w;
}

void expandState(BlowfishTables& t, std::string_view data, std::string_view key) {
  std::size_t j = 0;
  // The key is XORed cyclically into all 18 P words before any enciphering.
  for (auto& p : t.P) p ^= streamToWord(key, j);
  j = 0;
  std::uint32_t l = 0, r = 0;
  auto next = [&](std::uint32_t& a, std::uint32_t& b) {
    // When data is given, each encryption is first salted with the next two data words. With empty
    // data, this is the plain Blowfish key schedule.
    if (!data.empty()) {
      l ^= streamToWord(data, j);
      r ^= streamToWord(data, j);
    }
    encipher(t, l, r);
    a = l;
    b = r;
  };
  // Each encryption's output replaces the next pair of table words and also feeds the next
  // encryption, so the order P, then S[0] through S[3], matters.
  for (std::size_t i = 0; i < 18; i += 2) next(t.P[i], t.P[i + 1]);
  for (auto& box : t.S) {
    for (std::size_t k = 0; k < 256; k += 2) next(box[k], box[k + 1]);
  }
}

constexpr std::size_t kHashSize = 32;

void bcryptHash(const unsigned char* sha2pass, const unsigned char* sha2salt, unsigned char* out) {
  std::string_view pass(reinterpret_cast<const char*>(sha2pass), 64);
  std::string_view salt(reinterpret_cast<const char*>(sha2salt), 64);
  BlowfishTables t = blowfishInitialTables();
  // Both inputs are 64-byte SHA-512 digests: first the salted expansion, then 64 alternating
  // rounds keyed by salt and then pass.
  expandState(t, salt, pass);
  for (int i = 0; i < 64; i++) {
    expandState(t, {}, salt);
    expandState(t, {}, pass);
  }
  static constexpr std::string_view magic = "OxychromaticBlowfishSwatDynamite";
  std::uint32_t cdata[8];
  std::size_t j = 0;
  for (auto& w : cdata) w = streamToWord(magic, j);
  // The 8 words of the constant are enciphered in pairs, 64 times in all.
  for (int i = 0; i < 64; i++) {
    for (int k = 0; k < 8; k += 2) encipher(t, cdata[k], cdata[k + 1]);
  }
  for (int i = 0; i < 8; i++) {
    // Each word is written least significant byte first into the 32-byte result.
    out[4 * i + 3] = std::uint8_t(cdata[i] >> 24);
    out[4 * i + 2] = std::uint8_t(cdata[i] >> 16);
    out[4 * i + 1] = std::uint8_t(cdata[i] >> 8);
    out[4 * i + 0] = std::uint8_t(cdata[i]);
  }
  explicit_bzero(&t, sizeof t);
  explicit_bzero(cdata, sizeof cdata);
}

}  // namespace

const BlowfishTables& blowfishInitialTables() {
  static BlowfishTables tables;
  static std::once_flag once;
  // call_once runs the computation once even under concurrent first calls; every later call gets
  // the same tables.
  std::call_once(once, [] { tables = computeTables(); });
  return tables;
}

// Copies the shared tables, then keys the copy, so the shared tables stay unchanged.
Blowfish::Blowfish(std::string_view key) : t_(blowfishInitialTables()) { expandState(t_, {}, key); }

void Blowfish::encrypt(std::uint32_t& l, std::uint32_t& r) const { encipher(t_, l, r); }

core::Result<std::string> bcryptPBKDF(std::string_view pass, std::string_view salt, unsigned rounds,
                                     std::size_t keyLen) {
  // keyLen is at most 32 × 32 = 1024 bytes, and salt at most 1 MiB. Empty inputs and zero rounds
  // are refused.
  if (rounds < 1 || pass.empty() || salt.empty() || keyLen == 0 || keyLen > kHashSize * kHashSize ||
      salt.size() > (1u << 20)) {
    return core::NewError("bcrypt_pbkdf: invalid parameters");
  }
  auto api = lazylib::Crypto();
  if (!api) return api.err();
  const auto& c = **api;
  // Returns false if any digest step fails; the context is freed in every case.
  auto sha512 = [&](std::initializer_list<std::string_view> parts, unsigned char* out) {
    EVP_MD_CTX* ctx = c.EVP_MD_CTX_new();
    bool ok = ctx && c.EVP_DigestInit_ex(ctx, c.EVP_sha512(), nullptr) == 1;
    for (auto p : parts) ok = ok && c.EVP_DigestUpdate(ctx, p.data(), p.size()) == 1;
    unsigned len = 0;
    ok = ok && c.EVP_DigestFinal_ex(ctx, out, &len) == 1;
    c.EVP_MD_CTX_free(ctx);
    return ok;
  };

  // For example, keyLen 48 gives stride 2 and amt 24. Block 1 fills bytes 0, 2, ..., 46 and block
  // 2 fills bytes 1, 3, ..., 47.
  std::size_t stride = (keyLen + kHashSize - 1) / kHashSize;
  std::size_t amt = (keyLen + stride - 1) / stride;
  unsigned char sha2pass[64], sha2salt[64], out[kHashSize], tmp[kHashSize];
  if (!sha512({pass}, sha2pass)) return core::NewError("bcrypt_pbkdf: " + lazylib::CryptoErrorText(c));

  std::string key(keyLen, '\0');
  std::size_t left = keyLen;
  for (std::uint32_t count = 1; left > 0; count++) {
    // The block counter is appended to the salt as four big-endian bytes and starts at 1.
    const char countSalt[4] = {char(count >> 24), char(count >> 16), char(count >> 8), char(count)};
    if (!sha512({salt, std::string_view(countSalt, 4)}, sha2salt)) {
      return core::NewError("bcrypt_pbkdf: " + lazylib::CryptoErrorText(c));
    }
    bcryptHash(sha2pass, sha2salt, tmp);
    std::memcpy(out, tmp, sizeof out);
    for (unsigned i = 1; i < rounds; i++) {
      // Each extra round re-hashes the previous round's output as the salt and XORs the new hash
      // into out.
      if (!sha512({std::string_view(reinterpret_cast<const char*>(tmp), sizeof tmp)}, sha2salt)) {
        return core::NewError("bcrypt_pbkdf: " + lazylib::CryptoErrorText(c));
      }
      bcryptHash(sha2pass, sha2salt, tmp);
      for (std::size_t k = 0; k < sizeof out; k++) out[k] ^= tmp[k];
    }
    // Unlike PBKDF2, the output is spread over the key non-linearly.
    amt = std::min(amt, left);
    std::size_t i = 0;
    for (; i < amt; i++) {
      std::size_t dest = i * stride + (count - 1);
      // The last block may have fewer free positions than amt; writing stops at the end of the
      // key.
      if (dest >= keyLen) break;
      key[dest] = char(out[i]);
    }
    // Only bytes actually written are subtracted, so the loop ends exactly when every key byte is
    // filled.
    left -= i;
  }
  explicit_bzero(sha2pass, sizeof sha2pass);
  explicit_bzero(out, sizeof out);
  explicit_bzero(tmp, sizeof tmp);
  return key;
}

}  // namespace kov::secureauth
