/*
 * Classifies unquoted scalar text into core-schema tags with hand-written matchers for the
 * patterns in the helpers' comments. ResolvePlain first checks fixed spellings of null, bool,
 * infinity and NaN. Then, for text that starts with a digit, sign or dot, it tries timestamp, int
 * and float in that order and falls back to str. PlainIsString accepts text only if it resolves to
 * str and also matches no base-60 number or yes/no/on/off-style word.
 */
#include "yaml/resolve.hpp"

#include <cctype>
#include <cstdint>

#include "core/strings.hpp"
#include "yaml/node.hpp"

namespace kov::yaml {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Go's strconv.ParseInt/ParseUint with base 0 (0x, 0o, 0b and leading-zero
// octal prefixes, an optional sign), after removing underscores.
bool parsesAsInt(std::string_view s) {
  // Underscores are dropped wherever they are, so "0x_ff" is checked as "0xff".
  std::string t;
  for (char c : s)
    if (c != '_') t.push_back(c);
  std::string_view v = t;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  if (v.empty()) return false;
  int base = 10;
  // A leading zero chooses the base: "0x1F" is hex, "0b10" binary, and "017" octal with only the
  // zero removed. Because "08" becomes octal "8", it fails, while "0" alone stays decimal.
  if (v.size() >= 2 && v[0] == '0') {
    char p = char(std::tolower(static_cast<unsigned char>(v[1])));
    if (p == 'x') base = 16, v.remove_prefix(2);
    else if (p == 'o') base = 8, v.remove_prefix(2);
    else if (p == 'b') base = 2, v.remove_prefix(2);
    else base = 8, v.remove_prefix(1);
    // A bare prefix such as "0x" is not a number.
    if (v.empty()) return false;
  }
  unsigned __int128 acc = 0;
  for (char c : v) {
    int d;
    if (isDigit(c)) d = c - '0';
    else if (std::isalpha(static_cast<unsigned char>(c))) d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    else return false;
    // Letters count from 10, so 'g' in hex gives 16 and fails.
    if (d >= base) return false;
    acc = acc * unsigned(base) + unsigned(d);
    // The bound is on the magnitude whatever the sign, so every value up to 18446744073709551615
    // passes, with the 128-bit accumulator holding one step past it.
    if (acc > (unsigned __int128)UINT64_MAX) return false;
  }
  return true;
}

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool isYAMLFloat(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  if (i < s.size() && s[i] == '.') {
    i++;
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) i++;
    if (i == start) return false;
  } else {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) i++;
    if (i == start) return false;
    // A trailing dot with no digits, as in "1.", is accepted.
    if (i < s.size() && s[i] == '.') {
      i++;
      while (i < s.size() && isDigit(s[i])) i++;
    }
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i])) i++;
    // An exponent needs a digit: "1e" and "1e+" fail.
    if (i == start) return false;
  }
  return i == s.size();
}

// ^[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?$
bool isBase60Float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  if (i >= s.size() || !isDigit(s[i])) return false;
  while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) i++;
  int groups = 0;
  while (i < s.size() && s[i] == ':') {
    i++;
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i]) && i - start < 2) i++;
    std::size_t n = i - start;
    if (n == 0) return false;
    // A two-digit group must be below 60: "1:60" fails, "1:7" passes.
    if (n == 2 && s[start] > '5') return false;
    groups++;
  }
  if (groups == 0) return false;
  if (i < s.size() && s[i] == '.') {
    i++;
    while (i < s.size() && (isDigit(s[i]) || s[i] == '_')) i++;
  }
  return i == s.size();
}

// Timestamps: 2006-1-2, 2006-1-2T15:4:5.999999999Z07:00 (T or t), and
// 2006-1-2 15:4:5.999999999.
bool isTimestamp(std::string_view s) {
  std::size_t i = 0;
  // Reads up to max digits and succeeds when at least min were read.
  auto digits = [&](std::size_t min, std::size_t max) {
    std::size_t start = i;
    while (i < s.size() && isDigit(s[i]) && i - start < max) i++;
    return i - start >= min;
  };
  if (!digits(4, 4) || i >= s.size() || s[i++] != '-') return false;
  if (!digits(1, 2) || i >= s.size() || s[i++] != '-') return false;
  if (!digits(1, 2)) return false;
  // A date alone, such as "2006-1-2", is a timestamp.
  if (i == s.size()) return true;
  bool spaced = s[i] == ' ';
  if (s[i] != 'T' && s[i] != 't' && !spaced) return false;
  i++;
  if (!digits(1, 2) || i >= s.size() || s[i++] != ':') return false;
  if (!digits(1, 2) || i >= s.size() || s[i++] != ':') return false;
  if (!digits(1, 2)) return false;
  if (i < s.size() && s[i] == '.') {
    i++;
    if (!digits(1, 9)) return false;
  }
  // A time with no zone is accepted only after a space, so "2006-1-2 15:4:5" passes and
  // "2006-1-2T15:4:5" fails.
  if (i == s.size()) return spaced;
  if (spaced) return false;
  if (s[i] == 'Z') return i + 1 == s.size();
  if (s[i] != '+' && s[i] != '-') return false;
  i++;
  // A numeric zone must be exactly two digits, a colon, and two digits, as in "+07:00".
  if (!digits(2, 2) || i >= s.size() || s[i++] != ':') return false;
  return digits(2, 2) && i == s.size();
}

}  // namespace

std::string_view ResolvePlain(std::string_view s) {
  // Empty text resolves to null, which also guarantees s[0] below exists.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return NullTag;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE") return BoolTag;
  if (s == ".inf" || s == ".Inf" || s == ".INF" || s == "+.inf" || s == "+.Inf" || s == "+.INF" || s == "-.inf" ||
      s == "-.Inf" || s == "-.INF" || s == ".nan" || s == ".NaN" || s == ".NAN") {
    return FloatTag;
  }
  char c = s[0];
  if (isDigit(c) || c == '+' || c == '-' || c == '.') {
    // The timestamp test runs first and the int test before the float one, so "12" resolves as int
    // and "1.2.3" falls through to str.
    if (isDigit(c) && isTimestamp(s)) return TimestampTag;
    if (parsesAsInt(s)) return IntTag;
    if (isYAMLFloat(s)) return FloatTag;
  }
  return StrTag;
}

bool PlainIsString(std::string_view s) {
  if (ResolvePlain(s) != StrTag) return false;
  if (isBase60Float(s)) return false;
  // These words are compared with core::EqualFold, since they would read back as booleans under
  // the older rules.
  for (std::string_view b : {"y", "yes", "n", "no", "on", "off", "true", "false"}) {
    if (core::EqualFold(s, b)) return false;
  }
  for (std::string_view b : {"null", "~"}) {
    if (core::EqualFold(s, b)) return false;
  }
  return true;
}

}  // namespace kov::yaml
