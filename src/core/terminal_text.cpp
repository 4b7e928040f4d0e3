#include "core/terminal_text.hpp"

#include "core/secrets.hpp"
#include "core/utf8.hpp"

namespace kov::core {

namespace {

constexpr unsigned char kESC = 0x1B;
constexpr unsigned char kBEL = 0x07;

unsigned char at(std::string_view s, std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; }

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

// Past a control sequence whose introducer ends before i: parameter bytes,
// intermediate bytes, then one final byte. A sequence broken off by any
// other byte ends before that byte.
std::size_t skipCSI(std::string_view s, std::size_t i) {
  while (i < s.size() && inRange(at(s, i), 0x30, 0x3F)) i++;
  while (i < s.size() && inRange(at(s, i), 0x20, 0x2F)) i++;
  if (i < s.size() && inRange(at(s, i), 0x40, 0x7E)) i++;
  return i;
}

// Past a control string (OSC, DCS, SOS, PM, APC) whose introducer ends
// before i: up to and including its terminator (BEL, ESC \ or the 8-bit
// ST). An unterminated string ends at the next line feed or ESC, which are
// kept for the caller, so it cannot swallow the rest of a text.
std::size_t skipString(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    unsigned char c = at(s, i);
    if (c == kBEL) return i + 1;
    if (c == '\n') return i;
    if (c == kESC) return at(s, i + 1) == '\\' ? i + 2 : i;
    if (c == 0xC2 && at(s, i + 1) == 0x9C) return i + 2;
    i++;
  }
  return i;
}

// Past the escape sequence whose ESC is just before i.
std::size_t skipEscape(std::string_view s, std::size_t i) {
  if (i >= s.size()) return i;
  unsigned char c = at(s, i);
  switch (c) {
    case '[': return skipCSI(s, i + 1);
    case ']': case 'P': case 'X': case '^': case '_': return skipString(s, i + 1);
    default: break;
  }
  if (inRange(c, 0x20, 0x2F)) {
    while (i < s.size() && inRange(at(s, i), 0x20, 0x2F)) i++;
    if (i < s.size() && inRange(at(s, i), 0x30, 0x7E)) i++;
    return i;
  }
  if (inRange(c, 0x30, 0x7E)) return i + 1;
  return i;
}

}  // namespace

std::string StripControls(std::string_view s, Layout layout) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = at(s, i);
    if (c == kESC) {
      i = skipEscape(s, i + 1);
      continue;
    }
    if (IsASCIIControl(c)) {
      if (c == '\n' || c == '\t') out.push_back(layout == Layout::Lines ? char(c) : ' ');
      i++;
      continue;
    }
    if (c < 0x80) {
      out.push_back(char(c));
      i++;
      continue;
    }
    DecodedRune d = DecodeRune(s, i);
    if (d.rune == RuneError && d.size == 1) {
      AppendRune(out, RuneError);
      i++;
      continue;
    }
    if (IsC1Control(d.rune)) {
      i += d.size;
      if (d.rune == 0x9B) {
        i = skipCSI(s, i);
      } else if (d.rune == 0x90 || d.rune == 0x98 || d.rune == 0x9D || d.rune == 0x9E || d.rune == 0x9F) {
        i = skipString(s, i);
      }
      continue;
    }
    out.append(s.substr(i, d.size));
    i += d.size;
  }
  return out;
}

bool HasControls(std::string_view text) { return StripControls(text) != text; }

std::string SafeText(std::string_view text) { return MaskSecrets(StripControls(text, Layout::Lines)); }

std::string SafeLine(std::string_view text) { return MaskSecrets(StripControls(text, Layout::OneLine)); }

}  // namespace kov::core
