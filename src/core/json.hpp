#pragma once
// JSON string writing exactly as Go's encoding/json does it, and the repair
// of JSON text read from outside into text the JSON library accepts.
#include <cstddef>
#include <optional>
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

// JSON text from outside as the platforms' own clients read it: the JSON
// library refuses ill-formed UTF-8 and lone surrogate escapes, where those
// clients read each such character as U+FFFD and go on. So every byte that
// starts no valid UTF-8 sequence becomes U+FFFD (as Go decodes it: one
// U+FFFD for each such byte), and inside strings an escape \uD800-\uDBFF not
// followed by an escape \uDC00-\uDFFF, or an escape \uDC00-\uDFFF that
// follows none, becomes \uFFFD. Empty when the text needs no repair: valid
// text, valid surrogate pairs included, is never changed.
std::optional<std::string> RepairJSONText(std::string_view text);

// The most arrays and objects, one inside another, that JSON text from
// outside may hold. No platform's answer nests more than a few dozen
// levels; text nested deeper is refused before it is parsed, so a walk over
// a value read from outside never goes more levels down than this. The
// program's own walks go without recursion, but the JSON library copies,
// compares and writes a value level by level on the call stack (about 130
// bytes a level): at this bound that stays far within a 1 MiB stack.
inline constexpr std::size_t MaxJSONDepth = 1000;

// Whether JSON text opens more than limit arrays and objects one inside
// another (brackets inside strings do not count).
bool JSONDeeperThan(std::string_view text, std::size_t limit = MaxJSONDepth);

}  // namespace kov::core
