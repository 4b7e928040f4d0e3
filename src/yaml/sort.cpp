#include "yaml/sort.hpp"

#include <cstdint>
#include <utf8proc.h>
#include <vector>

#include "core/utf8.hpp"

namespace kov::yaml {

namespace {

std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto r = core::DecodeRune(s, i);
    out.push_back(r.rune);
    i += r.size;
  }
  return out;
}

bool isLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  switch (utf8proc_category(utf8proc_int32_t(r))) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool isDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return utf8proc_category(utf8proc_int32_t(r)) == UTF8PROC_CATEGORY_ND;
}

}  // namespace

bool KeyLess(std::string_view as, std::string_view bs) {
  auto a = runes(as), b = runes(bs);
  bool digits = false;
  for (std::size_t i = 0; i < a.size() && i < b.size(); i++) {
    if (a[i] == b[i]) {
      digits = isDigit(a[i]);
      continue;
    }
    bool al = isLetter(a[i]), bl = isLetter(b[i]);
    if (al && bl) return a[i] < b[i];
    if (al || bl) return digits ? al : bl;
    // Neither is a letter: compare the runs of digits that start here as
    // numbers (a run continuing a non-zero number counts from one).
    std::int64_t an = 0, bn = 0;
    if (a[i] == '0' || b[i] == '0') {
      for (std::size_t j = i; j-- > 0 && isDigit(a[j]);) {
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    std::size_t ai = i, bi = i;
    for (; ai < a.size() && isDigit(a[ai]); ai++) an = an * 10 + std::int64_t(a[ai] - '0');
    for (; bi < b.size() && isDigit(b[bi]); bi++) bn = bn * 10 + std::int64_t(b[bi] - '0');
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace kov::yaml
