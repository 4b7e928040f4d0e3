#pragma once
// UTF-8 decoding with the same acceptance rules as Go's unicode/utf8:
// overlong forms, surrogates and values above U+10FFFF are invalid and
// decode as one byte of RuneError.
#include <cstddef>
#include <string>
#include <string_view>

namespace kov::core {

constexpr char32_t RuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  std::size_t size;  // bytes consumed; 1 for an invalid byte, 0 at the end
};

// Decodes the rune that starts at s[pos].
DecodedRune DecodeRune(std::string_view s, std::size_t pos = 0);

// Whether s is entirely valid UTF-8.
bool ValidUTF8(std::string_view s);

// Appends the UTF-8 encoding of r (RuneError for invalid values).
void AppendRune(std::string& out, char32_t r);

// One grapheme cluster: what a reader takes for one character (a letter
// with its accents, a Hangul syllable, an emoji joined to others by ZWJ, a
// flag), by Unicode's extended grapheme cluster rules.
struct Grapheme {
  std::size_t size;  // bytes; 0 at the end of the text
  int width;         // terminal columns
};

// The cluster that starts at s[pos]. An invalid byte is a cluster of its
// own, one column wide. A cluster is as wide as its widest character (East
// Asian wide and full-width ones count two, combining marks nothing); an
// emoji shown as a picture (a character followed by U+FE0F) and a flag (two
// regional indicators) count two.
Grapheme NextGrapheme(std::string_view s, std::size_t pos = 0);

// The length of the longest head of s of at most n bytes that ends between
// two clusters, so that no cluster is split.
std::size_t GraphemeHead(std::string_view s, std::size_t n);

// Whether r is printable as Go's unicode.IsPrint defines it: letters, marks,
// numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);

}  // namespace kov::core
