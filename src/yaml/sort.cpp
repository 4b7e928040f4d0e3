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

// A digit's value as the number comparison counts it: its distance from
// '0' (other scripts' digits count as large values, as they always did).
std::uint64_t digitValue(char32_t r) { return std::uint64_t(r) - std::uint64_t('0'); }

// Compares the digit runs a[as, ae) and b[bs, be) as numbers (each led by a
// one when continued), however long they are: -1, 0 or 1.
int compareRuns(const std::vector<char32_t>& a, std::size_t as, std::size_t ae, const std::vector<char32_t>& b,
                std::size_t bs, std::size_t be, bool continued) {
  bool ascii = true;
  for (std::size_t k = as; k < ae; k++) ascii = ascii && a[k] < 0x80;
  for (std::size_t k = bs; k < be; k++) ascii = ascii && b[k] < 0x80;
  if (!ascii) {
    // Runs with other scripts' digits: a wrapping sum, compared as before
    // (only without the overflow).
    std::uint64_t an = continued ? 1 : 0, bn = an;
    for (std::size_t k = as; k < ae; k++) an = an * 10 + digitValue(a[k]);
    for (std::size_t k = bs; k < be; k++) bn = bn * 10 + digitValue(b[k]);
    auto sa = std::int64_t(an), sb = std::int64_t(bn);
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }
  // Decimal runs: without a leading one, leading zeros do not count; then
  // the longer run is the larger number, and equal lengths compare digit
  // by digit.
  if (!continued) {
    while (as < ae && a[as] == '0') as++;
    while (bs < be && b[bs] == '0') bs++;
  }
  if (ae - as != be - bs) return ae - as < be - bs ? -1 : 1;
  for (; as < ae; as++, bs++) {
    if (a[as] != b[bs]) return a[as] < b[bs] ? -1 : 1;
  }
  return 0;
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
    bool continued = false;
    if (a[i] == '0' || b[i] == '0') {
      for (std::size_t j = i; j-- > 0 && isDigit(a[j]);) {
        if (a[j] != '0') {
          continued = true;
          break;
        }
      }
    }
    std::size_t ai = i, bi = i;
    while (ai < a.size() && isDigit(a[ai])) ai++;
    while (bi < b.size() && isDigit(b[bi])) bi++;
    if (int c = compareRuns(a, i, ai, b, i, bi, continued)) return c < 0;
    if (ai != bi) return ai < bi;
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace kov::yaml
