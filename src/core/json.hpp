#pragma once
// JSON string writing exactly as Go's encoding/json does it.
#include <string>
#include <string_view>

namespace kov::core {

// Which control characters a JSON string escapes: Go's set (C0 only), or
// all of them (DEL and the C1 range U+0080..U+009F as well), for JSON that
// is shown on a terminal.
enum class JSONControls { Go, All };

// Appends s as a JSON string: control characters escaped (\n \r \t \b \f,
// others \u00XX), <, > and & as \u003c \u003e \u0026, U+2028 and U+2029
// escaped, invalid UTF-8 bytes as \ufffd, everything else as it is.
void AppendJSONString(std::string& out, std::string_view s, JSONControls controls = JSONControls::Go);

inline std::string JSONQuote(std::string_view s, JSONControls controls = JSONControls::Go) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendJSONString(out, s, controls);
  return out;
}

}  // namespace kov::core
