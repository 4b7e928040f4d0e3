/*
 * Encodes bytes as Base64 through one shared encoder that takes the alphabet and a padding choice:
 * the standard alphabet with padding, or the URL-safe alphabet without it. One decoder reads both
 * forms, because it maps '+' and '-' to 62 and '/' and '_' to 63.
 */
#include "core/base64.hpp"

namespace kov::core {

namespace {
std::string encode(std::string_view data, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(data[k]); };
  // Each full group of three bytes becomes four symbols, e.g. "abc" gives "YWJj"; the loop stops
  // while one or two bytes remain, so five bytes leave a rest of 2.
  for (; i + 2 < data.size(); i += 3) {
    unsigned v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    out.push_back(alphabet[v & 63]);
  }
  std::size_t rest = data.size() - i;
  // One leftover byte yields two symbols and two leftover bytes yield three; with padding, '='
  // fills the group out to four.
  if (rest == 1) {
    unsigned v = b(i) << 16;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    if (pad) out += "==";
  } else if (rest == 2) {
    unsigned v = b(i) << 16 | b(i + 1) << 8;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    if (pad) out.push_back('=');
  }
  return out;
}
}  // namespace

std::string Base64Encode(std::string_view data) {
  return encode(data, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string Base64URLEncode(std::string_view data) {
  return encode(data, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", false);
}

std::optional<std::string> Base64Decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Once the padding is stripped, a length of 1 modulo 4 leaves only six bits, which cannot form a
  // byte, so "A" fails while "AA" decodes to one byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else return std::nullopt;
    acc = acc << 6 | unsigned(v);
    bits += 6;
    // A byte is emitted each time eight bits have gathered; any fewer than eight bits left at the
    // end are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(char(acc >> bits & 0xFF));
    }
  }
  return out;
}

}  // namespace kov::core
