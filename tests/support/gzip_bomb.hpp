#pragma once
// A gzip body that inflates to many times its size, for tests of answers
// that are small on the wire and huge once decompressed.
#include <cstdint>
#include <string>

namespace kov::testing {

// The gzip encoding of at least n zero bytes (n rounded up to one more than
// a multiple of 258), written directly as one deflate block whose every
// 258 bytes take two bits: about a thousandth of n, made in a moment even
// for a gigabyte.
std::string GzipOfZeros(std::uint64_t n);

}  // namespace kov::testing
