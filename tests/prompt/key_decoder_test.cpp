// The key decoder: what the bytes a terminal sends become, one key at a
// time, with no byte lost and no part of an escape sequence taken as text.
#include <gtest/gtest.h>

#include "core/utf8.hpp"
#include "prompt/terminal.hpp"

namespace kov::prompt {
namespace {

// The keys of the bytes, as text: a character as itself, any other key as
// <Name>.
std::string keysOf(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    auto d = DecodeKey(bytes, true);
    if (d.size == 0 || d.size > bytes.size()) return out + "<stuck>";
    bytes.remove_prefix(d.size);
    switch (d.key.kind) {
      case KeyKind::Rune:
        core::AppendRune(out, d.key.rune);
        break;
      case KeyKind::Enter: out += "<Enter>"; break;
      case KeyKind::Backspace: out += "<Backspace>"; break;
      case KeyKind::Delete: out += "<Delete>"; break;
      case KeyKind::Left: out += "<Left>"; break;
      case KeyKind::Right: out += "<Right>"; break;
      case KeyKind::Up: out += "<Up>"; break;
      case KeyKind::Down: out += "<Down>"; break;
      case KeyKind::Home: out += "<Home>"; break;
      case KeyKind::End: out += "<End>"; break;
      case KeyKind::Tab: out += "<Tab>"; break;
      case KeyKind::Interrupt: out += "<Interrupt>"; break;
      case KeyKind::EndOfInput: out += "<EOF>"; break;
      case KeyKind::ClearLine: out += "<ClearLine>"; break;
      case KeyKind::Escape: out += "<Escape>"; break;
      case KeyKind::Ignore: out += "<Ignore>"; break;
      case KeyKind::Resize: out += "<Resize>"; break;
    }
  }
  return out;
}

TEST(KeyDecoder, BytesBecomeKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string keys;
  };
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const Case cases[] = {
      // Text.
      {"ascii", "abc", "abc"},
      {"two-byte", "caf\xC3\xA9", "café"},
      {"four-byte", "\xF0\x9F\x98\x80", "😀"},
      // Invalid bytes: U+FFFD each, and what follows is kept.
      {"invalid byte then text", "a\xFF" "bcd", "a" + bad + "bcd"},
      {"lone continuation", "\x80x", bad + "x"},
      {"lead byte then Enter", "\xC3\r", bad + "<Enter>"},
      {"lead byte then text", "\xC3z", bad + "z"},
      {"cut three-byte sequence", "\xE2\x82" "a", bad + "a"},
      {"lead byte at the end", "ab\xE2\x82", "ab" + bad},
      {"lead byte then escape", "\xC3\x1b[D", bad + "<Left>"},
      {"overlong", "\xE0\x80\xAF", bad + bad + bad},
      {"surrogate", "\xED\xA0\x80", bad + bad + bad},
      {"above the last code point", "\xF4\x90\x80\x80", bad + bad + bad + bad},
      {"never in UTF-8", "\xC0\xF5", bad + bad},
      {"C1 control", "a\xC2\x9B" "b", "a<Ignore>b"},
      // Control keys.
      {"enter", "\r", "<Enter>"},
      {"line feed", "\n", "<Enter>"},
      {"CR LF is one Enter", "\r\n", "<Enter>"},
      {"two Enters", "\r\r", "<Enter><Enter>"},
      {"backspace", "\x7f\x08", "<Backspace><Backspace>"},
      {"interrupt and end", "\x03\x04", "<Interrupt><EOF>"},
      {"emacs keys", "\x01\x05\x02\x06\x10\x0e\x15\t",
       "<Home><End><Left><Right><Up><Down><ClearLine><Tab>"},
      {"other controls", std::string("\x00\x1c\x07", 3), "<Ignore><Ignore><Ignore>"},
      // Escape sequences: whole, never text.
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "<Up><Down><Right><Left>"},
      {"application arrows", "\x1bOA\x1bOD", "<Up><Left>"},
      {"home and end", "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH",
       "<Home><End><Home><End><Home><End><Home>"},
      {"delete", "\x1b[3~\x1b[3;5~", "<Delete><Delete>"},
      {"with modifiers", "\x1b[1;5C", "<Right>"},
      {"function keys", "\x1bOP\x1b[15~\x1b[Z", "<Ignore><Ignore><Ignore>"},
      {"colour in a paste", "ab\x1b[38;2;255;255;255mcd\x1b[0mef", "ab<Ignore>cd<Ignore>ef"},
      {"bracketed paste marks", "\x1b[200~hi\x1b[201~", "<Ignore>hi<Ignore>"},
      {"private mode", "\x1b[?25h", "<Ignore>"},
      {"title with BEL", "a\x1b]0;title\x07" "b", "a<Ignore>b"},
      {"link with ST", "a\x1b]8;;http://x\x1b\\b", "a<Ignore>b"},
      {"device control", "\x1bP1$r0m\x1b\\z", "<Ignore>z"},
      {"charset", "\x1b(Bq", "<Ignore>q"},
      {"alt and a key", "\x1b" "bq", "<Ignore>q"},
      {"escape alone", "\x1b", "<Escape>"},
      {"escape then escape sequence", "\x1b\x1b[A", "<Escape><Up>"},
      {"escape then backspace", "\x1b\x7f", "<Escape><Backspace>"},
      {"cut sequence", "\x1b[31", "<Ignore>"},
      {"sequence broken by a key", "\x1b[1\x03" "x", "<Ignore><Interrupt>x"},
      {"string broken by an escape", "\x1b]0;ti\x1b[Ax", "<Ignore><Up>x"},
      {"unfinished string", "\x1b]0;title", "<Ignore>"},
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(c.bytes), c.keys) << c.name;
}

// The start of a key asks for more bytes until it is complete; given as
// all there is, it is a key of its own.
TEST(KeyDecoder, TheStartOfAKeyWaitsForTheRest) {
  struct Case {
    std::string bytes;
    KeyKind complete;
  };
  const Case cases[] = {
      {"\xC3", KeyKind::Rune},       {"\xF0\x9F\x98", KeyKind::Rune}, {"\x1b", KeyKind::Escape},
      {"\x1b[", KeyKind::Ignore},    {"\x1b[1;5", KeyKind::Ignore},   {"\x1bO", KeyKind::Ignore},
      {"\x1b]0;t", KeyKind::Ignore}, {"\x1b]0;t\x1b", KeyKind::Ignore}, {"\x1b(", KeyKind::Ignore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKey(c.bytes, false).size, 0u) << c.bytes;
    auto d = DecodeKey(c.bytes, true);
    EXPECT_GT(d.size, 0u) << c.bytes;
    EXPECT_EQ(d.key.kind, c.complete) << c.bytes;
  }
  // An endless sequence is given up at some length rather than waited for.
  std::string endless = "\x1b]" + std::string(10000, 'x');
  EXPECT_GT(DecodeKey(endless, false).size, 0u);
}

}  // namespace
}  // namespace kov::prompt
