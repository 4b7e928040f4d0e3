/*
 * Decodes and encodes UTF-8 by hand and measures grapheme clusters for terminal layout with
 * utf8proc. DecodeRune is the base the rest build on: ValidUTF8 walks the text rune by rune with
 * it, NextGrapheme feeds its runes to utf8proc's stateful break test and character widths, and
 * GraphemeHead steps through whole clusters with NextGrapheme. IsPrint sorts runes by utf8proc's
 * general category.
 */
#include "core/utf8.hpp"

#include <algorithm>

#include <utf8proc.h>

namespace kov::core {

DecodedRune DecodeRune(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {RuneError, 0};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  std::size_t n = s.size() - pos;
  unsigned char c0 = p[0];
  if (c0 < 0x80) return {c0, 1};
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  // Lead bytes 0xC0 and 0xC1 are left to the final error, as they could only start overlong
  // two-byte forms.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {RuneError, 1};
    return {char32_t((c0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    // On any failure only the lead byte is consumed, so decoding resumes at the very next byte.
    if (n < 2) return {RuneError, 1};
    unsigned char lo = 0x80, hi = 0xBF;
    // A lead of E0 needs a second byte of at least A0 to rule out overlong forms, and ED caps it
    // at 9F so that D800..DFFF never decode.
    if (c0 == 0xE0) lo = 0xA0;
    if (c0 == 0xED) hi = 0x9F;  // no surrogates
    if (p[1] < lo || p[1] > hi) return {RuneError, 1};
    if (!cont(2)) return {RuneError, 1};
    return {char32_t((c0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (n < 2) return {RuneError, 1};
    unsigned char lo = 0x80, hi = 0xBF;
    // F0 below 90 would be overlong and F4 above 8F would pass U+10FFFF (F4 90 80 80 would give
    // 0x110000); leads F5..FF reach the error below.
    if (c0 == 0xF0) lo = 0x90;
    if (c0 == 0xF4) hi = 0x8F;
    if (p[1] < lo || p[1] > hi) return {RuneError, 1};
    if (!cont(2) || !cont(3)) return {RuneError, 1};
    return {char32_t((c0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F)), 4};
  }
  return {RuneError, 1};
}

bool ValidUTF8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto d = DecodeRune(s, i);
    // A real U+FFFD in the text decodes with size 3, so only the size-1 error marks invalid input.
    if (d.rune == RuneError && d.size == 1) return false;
    i += d.size;
  }
  return true;
}

void AppendRune(std::string& out, char32_t r) {
  // Surrogates and values past U+10FFFF are written as the three bytes of U+FFFD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = RuneError;
  if (r < 0x80) {
    out.push_back(char(r));
  } else if (r < 0x800) {
    out.push_back(char(0xC0 | (r >> 6)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(char(0xE0 | (r >> 12)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (r >> 18)));
    out.push_back(char(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(char(0x80 | (r & 0x3F)));
  }
}

namespace {

bool invalidByte(const DecodedRune& d) { return d.rune == RuneError && d.size == 1; }

bool regionalIndicator(char32_t r) { return r >= 0x1F1E6 && r <= 0x1F1FF; }

}  // namespace

Grapheme NextGrapheme(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return {0, 0};
  auto d = DecodeRune(s, pos);
  if (invalidByte(d)) return {1, 1};
  int width = 0, indicators = 0;
  bool picture = false;
  // state carries utf8proc's break state from pair to pair, which rules such as ZWJ sequences and
  // paired regional indicators need; it starts fresh for each cluster.
  utf8proc_int32_t state = 0;
  std::size_t i = pos;
  for (;;) {
    width = std::max(width, utf8proc_charwidth(utf8proc_int32_t(d.rune)));
    indicators += regionalIndicator(d.rune);
    picture = picture || d.rune == 0xFE0F;
    char32_t prev = d.rune;
    i += d.size;
    if (i >= s.size()) break;
    d = DecodeRune(s, i);
    // An invalid byte ends the cluster before it and becomes its own cluster on the next call.
    if (invalidByte(d) ||
        utf8proc_grapheme_break_stateful(utf8proc_int32_t(prev), utf8proc_int32_t(d.rune), &state)) {
      break;
    }
  }
  // The width > 0 guard keeps a cluster of zero-width characters at zero; two regional indicators
  // (a flag) give indicators = 2 and so width 2 whatever each one measures.
  if (width > 0 && (picture || indicators >= 2)) width = 2;
  return {i - pos, width};
}

std::size_t GraphemeHead(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t size = NextGrapheme(s, i).size;
    // Example: s = "aé" with é two bytes and n = 2: "a" fits (i = 1), é would end at 3 > 2, so the
    // result is 1.
    if (i + size > n) break;
    i += size;
  }
  return i;
}

bool IsPrint(char32_t r) {
  // ASCII space through tilde are printable, controls and DEL are not; the category switch leaves
  // out separators, so non-ASCII spaces are not printable.
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  if (r > 0x10FFFF) return false;
  switch (utf8proc_category(utf8proc_int32_t(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

}  // namespace kov::core
