#include "core/time.hpp"

#include <ctime>

#include "core/gofmt.hpp"

namespace kov::core {

namespace {
// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = std::int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y += m <= 2;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) q--;
  return q;
}

int localOffset(std::int64_t unixSec) {
  std::time_t t = std::time_t(unixSec);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return int(tm.tm_gmtoff);
}

void appendPadded(std::string& out, std::int64_t v, int width) {
  std::string digits = std::to_string(v < 0 ? -v : v);
  if (v < 0) out.push_back('-');
  for (int i = int(digits.size()); i < width; i++) out.push_back('0');
  out += digits;
}

void appendOffset(std::string& out, int off, bool colon) {
  out.push_back(off < 0 ? '-' : '+');
  if (off < 0) off = -off;
  appendPadded(out, off / 3600, 2);
  if (colon) out.push_back(':');
  appendPadded(out, (off / 60) % 60, 2);
}

// "2006-01-02<sep>15:04:05".
void appendDateTime(std::string& out, const Civil& c, char sep) {
  appendPadded(out, c.year, 4);
  out.push_back('-');
  appendPadded(out, c.month, 2);
  out.push_back('-');
  appendPadded(out, c.day, 2);
  out.push_back(sep);
  appendPadded(out, c.hour, 2);
  out.push_back(':');
  appendPadded(out, c.minute, 2);
  out.push_back(':');
  appendPadded(out, c.second, 2);
}

// The digits of a non-zero fraction of a second without its trailing
// zeros: "5" for half a second.
std::string fractionDigits(int nsec) {
  std::string frac = std::to_string(nsec);
  frac.insert(0, 9 - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac;
}

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}  // namespace

Time Time::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  Time t = Unix(ts.tv_sec, ts.tv_nsec);
  t.offset_ = localOffset(ts.tv_sec);
  return t;
}

Time Time::Unix(std::int64_t sec, std::int64_t nsec) {
  sec += floorDiv(nsec, 1000000000);
  nsec -= floorDiv(nsec, 1000000000) * 1000000000;
  Time t;
  t.sec_ = sec;
  t.nsec_ = std::int32_t(nsec);
  t.offset_ = 0;
  return t;
}

Time Time::Date(std::int64_t year, int month, int day, int hour, int minute, int second, int nsec,
                int offsetSeconds) {
  // Normalise the month first, then let the day count absorb the rest.
  std::int64_t m0 = std::int64_t(month) - 1;
  year += floorDiv(m0, 12);
  m0 -= floorDiv(m0, 12) * 12;
  std::int64_t days = daysFromCivil(year, unsigned(m0 + 1), 1) + (day - 1);
  std::int64_t secs = days * 86400 + std::int64_t(hour) * 3600 + std::int64_t(minute) * 60 + second;
  Time t = Unix(secs - offsetSeconds, nsec);
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::In(int offsetSeconds) const noexcept {
  Time t = *this;
  t.offset_ = offsetSeconds;
  return t;
}

Time Time::Local() const { return In(localOffset(sec_)); }

Time Time::Add(Duration d) const noexcept {
  std::int64_t ns = d.Nanoseconds();
  Time t = *this;
  t.sec_ += ns / 1000000000;
  std::int64_t n = std::int64_t(t.nsec_) + ns % 1000000000;
  if (n >= 1000000000) {
    t.sec_++;
    n -= 1000000000;
  } else if (n < 0) {
    t.sec_--;
    n += 1000000000;
  }
  t.nsec_ = std::int32_t(n);
  return t;
}

Duration Time::Sub(const Time& earlier) const noexcept {
  // Saturates at the largest and smallest durations, like Go.
  __int128 d = (__int128(sec_) - earlier.sec_) * 1000000000 + (nsec_ - earlier.nsec_);
  if (d > INT64_MAX) return Duration(INT64_MAX);
  if (d < INT64_MIN) return Duration(INT64_MIN);
  return Duration(std::int64_t(d));
}

Civil Time::civil() const noexcept {
  std::int64_t local = sec_ + offset_;
  std::int64_t days = floorDiv(local, 86400);
  std::int64_t rem = local - days * 86400;
  Civil c{};
  civilFromDays(days, c.year, c.month, c.day);
  c.hour = int(rem / 3600);
  c.minute = int(rem / 60 % 60);
  c.second = int(rem % 60);
  c.nanosecond = nsec_;
  c.weekday = int(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return c;
}

std::string Time::FormatRFC3339() const {
  Civil c = civil();
  std::string out;
  out.reserve(25);
  appendDateTime(out, c, 'T');
  if (offset_ == 0) {
    out.push_back('Z');
  } else {
    appendOffset(out, offset_, true);
  }
  return out;
}

std::string Time::FormatRFC3339Nano() const {
  std::string base = FormatRFC3339();
  if (nsec_ == 0) return base;
  std::string frac = fractionDigits(nsec_);
  // The zone starts at the 'Z' or at the sign after the seconds (index 19
  // for a four-digit year).
  std::size_t zone = base.find_first_of("Z+-", base.find('T'));
  return base.substr(0, zone) + "." + frac + base.substr(zone);
}

Result<std::string> Time::MarshalText() const {
  std::int64_t y = civil().year;
  if (y < 0 || y > 9999) return NewError("Time.MarshalText: year outside of range [0,9999]");
  return FormatRFC3339Nano();
}

std::string Time::String() const {
  Civil c = civil();
  std::string out;
  appendDateTime(out, c, ' ');
  if (nsec_ != 0) out += "." + fractionDigits(nsec_);
  out.push_back(' ');
  appendOffset(out, offset_, false);
  out.push_back(' ');
  if (offset_ == 0) {
    out += "UTC";
  } else {
    appendOffset(out, offset_, false);
  }
  return out;
}

std::string Time::Format(std::string_view layout) const {
  Civil c = civil();
  std::string out;
  for (std::size_t i = 0; i < layout.size(); i++) {
    if (layout[i] != '%' || i + 1 == layout.size()) {
      out.push_back(layout[i]);
      continue;
    }
    switch (layout[++i]) {
      case 'Y': appendPadded(out, c.year, 4); break;
      case 'm': appendPadded(out, c.month, 2); break;
      case 'd': appendPadded(out, c.day, 2); break;
      case 'e': out += std::to_string(c.day); break;
      case 'H': appendPadded(out, c.hour, 2); break;
      case 'M': appendPadded(out, c.minute, 2); break;
      case 'S': appendPadded(out, c.second, 2); break;
      case 'b': out += kMonths[c.month - 1]; break;
      case '%': out.push_back('%'); break;
      default: out.push_back('%'); out.push_back(layout[i]); break;
    }
  }
  return out;
}

Result<Time> Time::ParseRFC3339(std::string_view s) {
  auto fail = [&] {
    return Errorf("parsing time %s as \"2006-01-02T15:04:05Z07:00\": cannot parse", Quote(std::string(s)));
  };
  auto num = [&](std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; i++) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
  };
  int y, mo, d, h, mi, se;
  if (!num(0, 4, y) || s.size() < 20 || s[4] != '-' || !num(5, 2, mo) || s[7] != '-' || !num(8, 2, d) ||
      (s[10] != 'T' && s[10] != 't') || !num(11, 2, h) || s[13] != ':' || !num(14, 2, mi) || s[16] != ':' ||
      !num(17, 2, se)) {
    return fail();
  }
  std::size_t pos = 19;
  int nsec = 0;
  if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
    pos++;
    std::size_t start = pos;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (digits < 9) {
        nsec = nsec * 10 + (s[pos] - '0');
        digits++;
      }
      pos++;
    }
    if (pos == start) return fail();
    for (; digits < 9; digits++) nsec *= 10;
  }
  int offset = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    pos++;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!num(pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !num(pos + 4, 2, om)) return fail();
    if (oh > 23 || om > 59) return fail();
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return fail();
  }
  if (pos != s.size()) return fail();
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 ||
      se > 59) {
    return Errorf("parsing time %s: day, month or clock value out of range", Quote(std::string(s)));
  }
  return Date(y, mo, d, h, mi, se, nsec, offset);
}

}  // namespace kov::core
