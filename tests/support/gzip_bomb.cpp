#include "support/gzip_bomb.hpp"

#include <zlib.h>

#include <vector>

namespace kov::testing {

namespace {

// Deflate's bit order: header fields and extra bits go least significant
// bit first, Huffman codes most significant bit first.
class BitWriter {
 public:
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bit((value >> i) & 1);
  }
  void code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bit((code >> i) & 1);
  }
  std::string finish() {
    if (used_) out_.push_back(static_cast<char>(cur_));
    cur_ = 0;
    used_ = 0;
    return std::move(out_);
  }

 private:
  void bit(std::uint32_t b) {
    cur_ |= (b & 1) << used_;
    if (++used_ == 8) {
      out_.push_back(static_cast<char>(cur_));
      cur_ = 0;
      used_ = 0;
    }
  }
  std::string out_;
  std::uint32_t cur_ = 0;
  int used_ = 0;
};

// The CRC-32 of n zero bytes, by doubling.
std::uint32_t crcOfZeros(std::uint64_t n) {
  const Bytef zero = 0;
  uLong one = crc32(0, &zero, 1);
  uLong acc = crc32(0, Z_NULL, 0);
  uLong power = one;  // the CRC of 2^k zeros
  std::uint64_t len = 1;
  for (std::uint64_t rest = n; rest; rest >>= 1) {
    if (rest & 1) acc = crc32_combine(acc, power, static_cast<z_off_t>(len));
    power = crc32_combine(power, power, static_cast<z_off_t>(len));
    len *= 2;
  }
  return static_cast<std::uint32_t>(acc);
}

}  // namespace

std::string GzipOfZeros(std::uint64_t n) {
  // One literal zero, then matches of 258 bytes at distance 1.
  const std::uint64_t matches = n > 1 ? (n - 1 + 257) / 258 : 0;
  const std::uint64_t size = 1 + 258 * matches;

  BitWriter w;
  w.bits(1, 1);   // the final block
  w.bits(2, 2);   // dynamic Huffman codes
  w.bits(29, 5);  // HLIT: literal/length codes up to 285
  w.bits(0, 5);   // HDIST: one distance code
  w.bits(14, 4);  // HCLEN: 18 code length codes
  // Code lengths of the code length alphabet, in its transmission order:
  // 18 (runs of zeros) one bit, 1 and 2 two bits each.
  const int order[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
  for (int sym : order) w.bits(sym == 18 ? 1 : (sym == 1 || sym == 2) ? 2 : 0, 3);
  // Their codes: 18 -> 0, 1 -> 10, 2 -> 11.
  auto len1 = [&] { w.code(0b10, 2); };
  auto len2 = [&] { w.code(0b11, 2); };
  auto zeros = [&](int count) {
    w.code(0, 1);
    w.bits(static_cast<std::uint32_t>(count - 11), 7);
  };
  // Literal/length lengths: 0 -> 2, 1..255 -> 0, 256 -> 2, 257..284 -> 0,
  // 285 -> 1; the distance code 0 -> 1.
  len2();
  zeros(138);
  zeros(117);
  len2();
  zeros(28);
  len1();
  len1();
  // The codes: 285 -> 0, literal 0 -> 10, end of block -> 11; distance
  // 0 -> 0.
  w.code(0b10, 2);
  for (std::uint64_t i = 0; i < matches; ++i) {
    w.code(0, 1);
    w.code(0, 1);
  }
  w.code(0b11, 2);
  std::string deflated = w.finish();

  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  out += deflated;
  auto le32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  le32(crcOfZeros(size));
  le32(static_cast<std::uint32_t>(size & 0xffffffffu));
  return out;
}

}  // namespace kov::testing
