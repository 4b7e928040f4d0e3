#pragma once
// Whether a value holds an ASCII control character (below 0x20, or DEL):
// such a value must not go into a header line or a line-based protocol,
// where a line break would end the field and start another.
#include <string_view>

namespace kov::core {

inline bool HasControlCharacter(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace kov::core
