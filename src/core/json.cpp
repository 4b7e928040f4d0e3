/*
 * Writes JSON strings byte by byte with Go's escaping, and prepares text read from outside for the
 * JSON library. AppendJSONString, RepairJSONText and JSONDeeperThan each make one pass over the
 * text and keep no state between calls. Each tracks only whether it stands inside a string and,
 * for the depth check, a bracket count. Plain runs are copied in one piece, so the output only
 * grows where an escape or a replacement is written.
 */
#include "core/json.hpp"

#include "core/utf8.hpp"

namespace kov::core {

void AppendJSONString(std::string& out, std::string_view s, JSONControls controls) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Bytes from start up to i are safe and not yet copied; each escape first flushes that run, and
  // the tail is flushed after the loop.
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      bool safe = b >= 0x20 && b != '"' && b != '\\' && b != '<' && b != '>' && b != '&' &&
                  !(b == 0x7F && controls == JSONControls::All);
      if (safe) {
        i++;
        continue;
      }
      out.append(s.substr(start, i - start));
      switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          out += "\\u00";
          out.push_back(hex[b >> 4]);
          out.push_back(hex[b & 15]);
      }
      i++;
      start = i;
      continue;
    }
    auto d = DecodeRune(s, i);
    // Only a lone bad byte decodes to RuneError with size 1; a validly encoded U+FFFD has size 3
    // and is kept as it is.
    if (d.rune == RuneError && d.size == 1) {
      out.append(s.substr(start, i - start));
      out += "\\ufffd";
      i++;
      start = i;
      continue;
    }
    if (controls == JSONControls::All && d.rune >= 0x80 && d.rune <= 0x9F) {
      out.append(s.substr(start, i - start));
      out += "\\u00";
      out.push_back(hex[d.rune >> 4]);
      out.push_back(hex[d.rune & 15]);
      i += d.size;
      start = i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s.substr(start, i - start));
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += d.size;
      start = i;
      continue;
    }
    i += d.size;
  }
  out.append(s.substr(start));
  out.push_back('"');
}

namespace {

// The value of the four hexadecimal digits at text[pos], or -1.
int hex4(std::string_view text, std::size_t pos) {
  if (pos + 4 > text.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    char c = text[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

bool highSurrogate(int v) { return v >= 0xD800 && v <= 0xDBFF; }
bool lowSurrogate(int v) { return v >= 0xDC00 && v <= 0xDFFF; }

}  // namespace

std::optional<std::string> RepairJSONText(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t copied = 0;  // text before this is in out (once changed)
  // Copies the unchanged text since the last replacement, then the substitute, and resumes copying
  // after the len replaced bytes.
  auto replace = [&](std::size_t pos, std::size_t len, std::string_view with) {
    if (!changed) out.reserve(text.size() + 16);
    out.append(text.substr(copied, pos - copied));
    out.append(with);
    copied = pos + len;
    changed = true;
  };
  bool inString = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      auto d = DecodeRune(text, i);
      if (d.rune == RuneError && d.size == 1) {
        replace(i, 1, "\xEF\xBF\xBD");
        ++i;
      } else {
        i += d.size;
      }
      continue;
    }
    // An escaped quote never reaches here, because the escape branch below steps over it, so only
    // real quotes toggle the string state.
    if (c == '"') {
      inString = !inString;
      ++i;
      continue;
    }
    if (c != '\\' || !inString) {
      ++i;
      continue;
    }
    // An escape inside a string.
    if (i + 1 >= n || text[i + 1] != 'u') {
      // This may step one past n when the backslash is last; the loop condition ends the walk
      // then.
      i += 2;  // the escaped character (or the end)
      continue;
    }
    int v = hex4(text, i + 2);
    if (v < 0) {
      i += 2;  // not an escape the JSON library takes; it says so
      continue;
    }
    if (highSurrogate(v) && i + 12 <= n && text[i + 6] == '\\' && text[i + 7] == 'u' &&
        lowSurrogate(hex4(text, i + 8))) {
      i += 12;  // a pair
      continue;
    }
    if (highSurrogate(v) || lowSurrogate(v)) replace(i, 6, "\\uFFFD");
    i += 6;
  }
  if (!changed) return std::nullopt;
  out.append(text.substr(copied));
  return out;
}

bool JSONDeeperThan(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skipping the escaped byte keeps \" from ending the string.
        ++i;  // the escaped character
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace kov::core
