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
#include <string>
#include <string_view>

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

// Controls removed, then the run's secrets masked.
std::string SafeText(std::string_view text);
std::string SafeLine(std::string_view text);

}  // namespace kov::core
