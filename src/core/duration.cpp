/*
 * Formats a Duration in Go's text form by writing characters backwards from the end of a fixed
 * buffer, and parses that form back while checking for overflow of the nanosecond count. fmtFrac
 * and fmtInt each take a write position and return the new one, so String calls them from right to
 * left: unit, then fraction, then integer part.
 */
#include "core/duration.hpp"

#include <string>

#include "core/gofmt.hpp"

namespace kov::core {

namespace {
// Writes the fraction v/10^prec (".12345") in front of buf[w], dropping
// trailing zeros and the point when the fraction is zero.
std::size_t fmtFrac(char* buf, std::size_t w, std::uint64_t& v, int prec) {
  // Digits are taken lowest first, and trailing zeros are skipped until the first nonzero digit,
  // e.g. v 1500000 with prec 6 writes ".5" and leaves v at 1.
  bool print = false;
  for (int i = 0; i < prec; i++) {
    auto digit = v % 10;
    print = print || digit != 0;
    if (print) buf[--w] = char('0' + digit);
    v /= 10;
  }
  if (print) buf[--w] = '.';
  return w;
}

std::size_t fmtInt(char* buf, std::size_t w, std::uint64_t v) {
  if (v == 0) {
    buf[--w] = '0';
  } else {
    while (v > 0) {
      buf[--w] = char('0' + v % 10);
      v /= 10;
    }
  }
  return w;
}
}  // namespace

std::string Duration::String() const {
  char buf[40];
  std::size_t w = sizeof buf;
  std::uint64_t u = std::uint64_t(ns_);
  bool neg = ns_ < 0;
  // Negating in unsigned arithmetic gives the magnitude even for the most negative count, which
  // has no positive int64.
  if (neg) u = -u;
  // Below one second, the unit is chosen by size and the fraction precision matches it: 1500 ns
  // takes prec 3 and prints "1.5µs".
  if (u < std::uint64_t(Second.Nanoseconds())) {
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) return "0s";
    if (u < 1000) {
      prec = 0;
      buf[--w] = 'n';
    } else if (u < 1000000) {
      prec = 3;
      buf[--w] = '\xB5';  // U+00B5 micro sign
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    w = fmtFrac(buf, w, u, prec);
    w = fmtInt(buf, w, u);
  } else {
    buf[--w] = 's';
    // From one second on, nine fraction digits hold the part below a second, followed by seconds
    // mod 60, minutes mod 60 and whole hours. For example, 3723500000000 ns prints "1h2m3.5s",
    // while 5 s prints "5s" with no minutes part.
    w = fmtFrac(buf, w, u, 9);
    w = fmtInt(buf, w, u % 60);
    u /= 60;
    if (u > 0) {
      buf[--w] = 'm';
      w = fmtInt(buf, w, u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        w = fmtInt(buf, w, u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

Result<Duration> ParseDuration(std::string_view s) {
  const std::string orig(s);
  auto invalid = [&] { return Errorf("time: invalid duration %s", Quote(orig)); };
  std::uint64_t total = 0;
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // A bare "0", with or without a sign, needs no unit; "0s" takes the loop.
  if (s == "0") return Duration(0);
  if (s.empty()) return invalid();
  // 2^63 is one above the largest int64; sums may reach it but are checked against one less at the
  // end.
  constexpr std::uint64_t kMax = std::uint64_t(1) << 63;
  while (!s.empty()) {
    if (!(s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))) return invalid();
    std::uint64_t v = 0;
    std::size_t i = 0;
    bool pre = false, post = false, overflow = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
      // Overflow is only flagged here, so the whole digit run is consumed before the text is
      // reported invalid.
      if (v > (kMax - 1) / 10) overflow = true;
      v = v * 10 + std::uint64_t(s[i] - '0');
      if (v > kMax) overflow = true;
      pre = true;
    }
    if (overflow) return invalid();
    std::uint64_t f = 0;
    double scale = 1;
    if (i < s.size() && s[i] == '.') {
      i++;
      for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; i++) {
        post = true;
        if (f > (kMax - 1) / 10) continue;  // drop digits that cannot matter
        f = f * 10 + std::uint64_t(s[i] - '0');
        scale *= 10;
      }
    }
    // A number needs a digit on at least one side of the point: "." and ".s" fail, while ".5s" and
    // "5.s" pass.
    if (!pre && !post) return invalid();
    s.remove_prefix(i);
    std::size_t u = 0;
    while (u < s.size() && s[u] != '.' && !(s[u] >= '0' && s[u] <= '9')) u++;
    if (u == 0) return Errorf("time: missing unit in duration %s", Quote(orig));
    std::string_view unitText = s.substr(0, u);
    s.remove_prefix(u);
    std::uint64_t unit;
    // Microseconds accept ASCII "us" and two multibyte spellings.
    if (unitText == "ns") unit = 1;
    else if (unitText == "us" || unitText == "\xC2\xB5s" || unitText == "\xCE\xBCs") unit = 1000;
    else if (unitText == "ms") unit = 1000000;
    else if (unitText == "s") unit = 1000000000ULL;
    else if (unitText == "m") unit = 60 * 1000000000ULL;
    else if (unitText == "h") unit = 3600 * 1000000000ULL;
    else return Errorf("time: unknown unit %s in duration %s", Quote(std::string(unitText)), Quote(orig));
    // Scaling is checked before multiplying, so a huge count with "h" fails instead of wrapping.
    if (v > kMax / unit) return invalid();
    v *= unit;
    if (f > 0) {
      // The fraction is scaled through a double: "1.5s" has f 5 and scale 10, adding 5 × (1e9 /
      // 10) = 500000000 ns.
      v += std::uint64_t(double(f) * (double(unit) / scale));
      if (v > kMax) return invalid();
    }
    total += v;
    if (total > kMax) return invalid();
  }
  // The same bound on both sides: 2^63 ns has no negation in a signed
  // 64-bit count, so "-9223372036854775808ns" is out of range like its
  // positive twin rather than wrapping around.
  if (total > kMax - 1) return invalid();
  const auto d = std::int64_t(total);
  return Duration(neg ? -d : d);
}

}  // namespace kov::core
