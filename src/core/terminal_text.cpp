#include "core/terminal_text.hpp"

#include <algorithm>

#include <utf8proc.h>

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

// What stands at s[i]: printable text, a byte that is not UTF-8, a
// control character, or an escape sequence (its introducer, ESC or a C1
// introducer, is the first `lead` bytes).
enum class Kind { Text, Invalid, Control, Sequence };
struct Piece {
  Kind kind;
  std::size_t size;
  std::size_t lead;
  char32_t rune;
};

// Whether a piece's size is the whole escape sequence or only its
// introducer. A string command's end is looked for only when the caller
// goes past it: one never terminated reads to the end of the text, and
// reading that again at every introducer would cost the square of the
// text.
enum class Extent { Whole, Introducer };

bool isStringIntroducer(char32_t r) { return r == 0x90 || r == 0x98 || r == 0x9D || r == 0x9E || r == 0x9F; }

Piece pieceAt(std::string_view s, std::size_t i, Extent extent = Extent::Whole) {
  const bool whole = extent == Extent::Whole;
  unsigned char c = at(s, i);
  if (c == kESC) return {Kind::Sequence, whole ? skipEscape(s, i + 1) - i : 1, 1, c};
  if (IsASCIIControl(c)) return {Kind::Control, 1, 1, c};
  if (c < 0x80) return {Kind::Text, 1, 1, c};
  DecodedRune d = DecodeRune(s, i);
  if (d.rune == RuneError && d.size == 1) return {Kind::Invalid, 1, 1, RuneError};
  if (IsC1Control(d.rune)) {
    std::size_t end = i + d.size;
    if (d.rune == 0x9B) return {Kind::Sequence, whole ? skipCSI(s, end) - i : d.size, d.size, d.rune};
    if (isStringIntroducer(d.rune)) return {Kind::Sequence, whole ? skipString(s, end) - i : d.size, d.size, d.rune};
    return {Kind::Control, d.size, d.size, d.rune};
  }
  return {Kind::Text, d.size, d.size, d.rune};
}

// Past the parameters of an operating system command whose introducer
// ends before i: its number and the ";" after it ("0;" of a title), and for
// a hyperlink ("8;") its options up to the next ";". The text after them is
// what the command carries (a title, a link's target). Without a number and
// a ";" there are no parameters.
std::size_t skipOSCParameters(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (inRange(at(s, j), '0', '9')) j++;
  if (j == i || at(s, j) != ';') return i;
  bool link = s.substr(i, j - i) == "8";
  j++;
  if (!link) return j;
  std::size_t k = j;
  while (inRange(at(s, k), 0x20, 0x7E) && at(s, k) != ';') k++;
  return at(s, k) == ';' ? k + 1 : j;
}

}  // namespace

bool IsInvisibleFormat(char32_t r) {
  if (r < 0xA0) return false;
  auto cp = static_cast<utf8proc_int32_t>(r);
  return utf8proc_category(cp) == UTF8PROC_CATEGORY_CF || utf8proc_get_property(cp)->ignorable;
}

std::string StripControls(std::string_view s, Layout layout) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Piece p = pieceAt(s, i);
    switch (p.kind) {
      case Kind::Text: out.append(s.substr(i, p.size)); break;
      case Kind::Invalid: AppendRune(out, RuneError); break;
      case Kind::Control:
        if (p.rune == '\n' || p.rune == '\t') out.push_back(layout == Layout::Lines ? char(p.rune) : ' ');
        break;
      case Kind::Sequence: break;
    }
    i += p.size;
  }
  return out;
}

namespace {

// Calls keep(from, size) for each piece of s that a skeleton keeps, in the
// order of the text.
template <class Keep>
void keptPieces(std::string_view s, Sequences sequences, Keep&& keep) {
  const Extent extent = sequences == Sequences::Removed ? Extent::Whole : Extent::Introducer;
  for (std::size_t i = 0; i < s.size();) {
    Piece p = pieceAt(s, i, extent);
    switch (p.kind) {
      case Kind::Text:
        if (!IsInvisibleFormat(p.rune)) keep(i, p.size);
        break;
      case Kind::Invalid: keep(i, p.size); break;
      case Kind::Control: break;
      case Kind::Sequence:
        if (sequences == Sequences::Opened) {
          if (p.rune == kESC && std::string_view("[]PX^_\\").find(char(at(s, i + 1))) != std::string_view::npos) p.size++;
          if ((p.rune == kESC && at(s, i + 1) == ']') || p.rune == 0x9D) p.size = skipOSCParameters(s, i + p.size) - i;
        }
        break;
    }
    i += p.size;
  }
}

}  // namespace

Skeleton MakeSkeleton(std::string_view s, Sequences sequences) {
  // The runs and bytes are counted first: a text with a control every few
  // bytes has a run for each, and growing the list to that size costs more
  // than reading the text twice.
  std::size_t runs = 0, bytes = 0, end = 0;
  keptPieces(s, sequences, [&](std::size_t from, std::size_t size) {
    if (runs == 0 || end != from) runs++;
    end = from + size;
    bytes += size;
  });
  Skeleton k;
  k.text.reserve(bytes);
  k.runs.reserve(runs);
  keptPieces(s, sequences, [&](std::size_t from, std::size_t size) {
    if (k.runs.empty() || end != from) k.runs.push_back({k.text.size(), from});
    end = from + size;
    k.text.append(s.substr(from, size));
  });
  return k;
}

std::size_t Skeleton::Offset(std::size_t at) const {
  // The last run that starts at or before `at`.
  auto it = std::upper_bound(runs.begin(), runs.end(), at, [](std::size_t a, const Run& r) { return a < r.at; });
  if (it == runs.begin()) return at;
  --it;
  return it->from + (at - it->at);
}

bool HasControls(std::string_view text) { return StripControls(text) != text; }

// Masked before the controls go: the masking looks through them (and
// through whole sequences), and no sequence can then swallow a part of a
// secret and show the rest.
std::string SafeText(std::string_view text, MaskScope scope) {
  return StripControls(MaskSecrets(std::string(text), scope), Layout::Lines);
}

std::string SafeLine(std::string_view text, MaskScope scope) {
  return StripControls(MaskSecrets(std::string(text), scope), Layout::OneLine);
}

std::string BriefLine(std::string_view text, std::size_t maxChars) {
  std::string line = SafeLine(text);
  const std::size_t maxBytes = maxChars * kBriefLineBytesPerChar;
  std::size_t at = 0, columns = 0;
  for (std::size_t n = 0; at < line.size(); ++n) {
    Grapheme g = NextGrapheme(line, at);
    columns += static_cast<std::size_t>(std::max(g.width, 0));
    if (n == maxChars || columns > maxChars || at + g.size > maxBytes) return line.substr(0, at) + "…";
    at += g.size;
  }
  return line;
}

}  // namespace kov::core
