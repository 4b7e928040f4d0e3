#pragma once
// ANSI colours, the package's colour switch and the status-line helpers that
// executors hand to a spinner's stop line.
//
// The switch starts from the environment (NO_COLOR set to anything non-empty,
// or a TERM containing "dumb", turns it off) the first time it is read. The
// command line turns it off with SetColorEnabled(false) when --no-color is
// given, so the ✓/✗ marks follow that flag too. The switch governs Red,
// Green, Success and Error only; the table printer's own status lines follow
// the colour flag it was made with.
#include <string>
#include <string_view>

namespace kov::output {

// An index into the table of SGR sequences: 0 reset, 1 bold, 2 dim,
// 3 italic, 4 underline, 5-12 foreground black..white, 13-20 bright
// foreground, 21-28 background.
using Color = int;

inline constexpr Color ColorReset = 0;
inline constexpr Color ColorBold = 1;
inline constexpr Color ColorDim = 2;
inline constexpr Color ColorItalic = 3;
inline constexpr Color ColorUnderline = 4;
inline constexpr Color ColorBlack = 5;
inline constexpr Color ColorRed = 6;
inline constexpr Color ColorGreen = 7;
inline constexpr Color ColorYellow = 8;
inline constexpr Color ColorBlue = 9;
inline constexpr Color ColorMagenta = 10;
inline constexpr Color ColorCyan = 11;
inline constexpr Color ColorWhite = 12;
inline constexpr Color ColorBrightBlack = 13;
inline constexpr Color ColorBrightWhite = 20;
inline constexpr Color ColorBgBlack = 21;
inline constexpr Color ColorBgWhite = 28;

// The escape sequence of a colour ("\x1b[31m" for ColorRed); empty outside
// 0..28.
std::string_view ColorCode(Color c);

// The switch as the environment sets it: off when NO_COLOR is non-empty or
// TERM contains "dumb" (case-sensitive), on otherwise.
bool ColorFromEnvironment();

// The current switch; the first read takes ColorFromEnvironment().
bool ColorEnabled();
void SetColorEnabled(bool on);

// The text between the colour's sequence and the reset when the switch is
// on; the text unchanged when it is off.
std::string Red(std::string_view text);
std::string Green(std::string_view text);

// "✓ message" with the mark green, "✗ message" with the mark red. The
// message (which may quote a server's or a tool's words) is shown without
// control characters and with the run's secrets masked.
std::string Success(std::string_view message);
std::string Error(std::string_view message);

// Whether results are coloured, first match wins: noColor means no; a
// format of exactly "json" or "yaml" means no; a non-empty NO_COLOR means
// no; otherwise colour exactly when the output is a terminal.
bool ColorWanted(bool noColor, std::string_view format, bool outputIsTerminal);

}  // namespace kov::output
