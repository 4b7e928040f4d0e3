#pragma once
// Control characters: which bytes and characters they are, whether a value
// holds one, and text with them taken out.
//
// A value that goes into a header line or a line-based protocol (an HTTP
// header, git's credential exchange) must hold no ASCII control character:
// a line break would end the field and start another. HasControlCharacter
// says so; such a value is refused, never cleaned.
//
// Text from outside the program (a server's titles, names and error bodies,
// a tool's output) made fit for a terminal: C0 and C1 control characters and
// whole escape sequences (CSI, OSC such as a clipboard write, DCS and the
// other string commands, two-byte escapes) are removed, so that nothing a
// peer sends can move the cursor, clear the screen, retitle the window or
// write the clipboard. Bytes that are not UTF-8 show as U+FFFD.
//
// SafeText and SafeLine also mask the run's secrets (core/secrets.hpp): they
// are what a line of text from outside goes through before it is shown.
//
// A secret is looked for in what a reader makes of a text, its skeleton:
// without control characters, escape sequences and the invisible format
// characters (a zero-width space, a soft hyphen, a byte order mark), so that
// one of them slipped inside a token does not let the token through.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/secrets.hpp"

namespace kov::core {

// An ASCII control character: C0 (below 0x20) or DEL.
constexpr bool IsASCIIControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A C1 control character, U+0080 to U+009F (two bytes in UTF-8).
constexpr bool IsC1Control(char32_t r) { return r >= 0x80 && r <= 0x9F; }

// Whether the value holds an ASCII control character.
constexpr bool HasControlCharacter(std::string_view s) {
  for (unsigned char c : s) {
    if (IsASCIIControl(c)) return true;
  }
  return false;
}

enum class Layout {
  Lines,    // line feeds and tabs are kept (a body, a multi-line table cell)
  OneLine,  // line feeds and tabs become a blank (a code, a name, a prompt)
};

// The text without control characters and escape sequences. A carriage
// return is dropped (a CR LF line end becomes a line feed).
std::string StripControls(std::string_view text, Layout layout = Layout::Lines);

// Whether StripControls would change the text.
bool HasControls(std::string_view text);

// An invisible format character: Unicode's category Cf (zero-width space,
// joiners, direction marks, soft hyphen, byte order mark, ...) and the
// other characters Unicode says show nothing (variation selectors, Hangul
// fillers).
bool IsInvisibleFormat(char32_t r);

// Whether a skeleton leaves out whole escape sequences (what a terminal
// shows), only their control characters (what a format that escapes
// controls shows: "\u001b[2J" keeps "[2J"), or their introducers,
// parameters and string terminators (ESC and "[", "]", "P", "X", "^", "_"
// or "\\" after it; the C1 ones; an operating system command's number and
// a hyperlink's options), so that the text a sequence swallowed is read as
// it stands: "ab\u001b]cd" and "ab\u001b]8;;cd\a" read "abcd".
enum class Sequences { Removed, Kept, Opened };

// The text without control characters (line feeds and tabs included),
// escape sequences and invisible format characters; bytes that are not
// UTF-8 stay as they are. Each run of kept bytes remembers where it stood
// in the text (it lasts until the next run starts), so that a match in the
// skeleton names the span of the text it covers.
struct Skeleton {
  struct Run {
    std::size_t at;    // offset in the skeleton
    std::size_t from;  // offset in the text
  };
  std::string text;
  std::vector<Run> runs;

  // The offset in the text of the skeleton's byte at `at`.
  std::size_t Offset(std::size_t at) const;
};
Skeleton MakeSkeleton(std::string_view text, Sequences sequences);

// Controls removed and the run's secrets masked (the secrets of the scope:
// an error line's, or a record's; see MaskScope).
std::string SafeText(std::string_view text, MaskScope scope = MaskScope::Lines);
std::string SafeLine(std::string_view text, MaskScope scope = MaskScope::Lines);

// A text from outside as one short line: masked whole first, then made one
// line as SafeLine makes it (line breaks and tabs folded into blanks), then
// cut with "…" in place of the rest, between two characters (grapheme
// clusters, never split), after maxChars of them, maxChars columns of the
// terminal (East Asian wide characters take two), or maxChars times
// kBriefLineBytesPerChar bytes, whichever comes first: a character may hold
// any number of combining marks, and shows in one column.
inline constexpr std::size_t kBriefLineBytesPerChar = 4;
std::string BriefLine(std::string_view text, std::size_t maxChars);

}  // namespace kov::core
