#pragma once
// JSON string writing exactly as Go's encoding/json does it.
#include <string>
#include <string_view>

namespace kov::core {

// Appends s as a JSON string: control characters escaped (\n \r \t \b \f,
// others \u00XX), <, > and & as \u003c \u003e \u0026, U+2028 and U+2029
// escaped, invalid UTF-8 bytes as \ufffd, everything else as it is.
void AppendJSONString(std::string& out, std::string_view s);

inline std::string JSONQuote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJSONString(out, s);
  return out;
}

}  // namespace kov::core
