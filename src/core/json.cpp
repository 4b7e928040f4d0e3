#include "core/json.hpp"

#include "core/utf8.hpp"

namespace kov::core {

void AppendJSONString(std::string& out, std::string_view s, JSONControls controls) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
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

}  // namespace kov::core
