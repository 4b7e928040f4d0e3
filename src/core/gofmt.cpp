/*
 * Implements a subset of Go's fmt verbs over a tagged Value. format scans the format text, reads
 * the flags, width and precision of each directive into a Spec, and hands the next argument to
 * formatOne. formatOne picks its output by the stored type and falls back to Go's
 * "%!verb(type=value)" for a verb the type does not take; pad then applies the width, counted in
 * runes. ErrorfV runs the same scan and keeps the argument of the first %w, when it is an Error,
 * as the cause of a WrappedError.
 */
#include "core/gofmt.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/utf8.hpp"

namespace kov::core {

namespace {

const char kHexLower[] = "0123456789abcdef";

struct Spec {
  bool minus = false, plus = false, sharp = false, zero = false, space = false;
  // -1 means no width or precision was given; an explicit precision of 0 is distinct from none.
  int width = -1;
  int prec = -1;
  char verb = 'v';
};

std::size_t runeCount(std::string_view s) {
  std::size_t n = 0;
  // An invalid byte counts as one rune; the max of 1 keeps a zero-size decode from looping
  // forever.
  for (std::size_t i = 0; i < s.size(); n++) i += std::max<std::size_t>(1, DecodeRune(s, i).size);
  return n;
}

void pad(std::string& out, const std::string& body, const Spec& sp, bool numeric) {
  std::size_t n = runeCount(body);
  // Width counts runes, not bytes, so a two-byte rune takes one column.
  if (sp.width < 0 || n >= std::size_t(sp.width)) {
    out += body;
    return;
  }
  std::size_t fill = std::size_t(sp.width) - n;
  if (sp.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (sp.zero && numeric) {
    // Zeros go after a sign.
    std::size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out += body.substr(0, signLen);
    out.append(fill, '0');
    out += body.substr(signLen);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

std::string fmtInteger(std::uint64_t mag, bool neg, const Spec& sp) {
  std::string digits;
  switch (sp.verb) {
    case 'x':
    case 'X': {
      const char* set = sp.verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
      do {
        digits.insert(digits.begin(), set[mag % 16]);
        mag /= 16;
      } while (mag);
      // '#' adds "0x" or "0X" for hex only; octal and binary get no prefix.
      if (sp.sharp) digits.insert(0, sp.verb == 'x' ? "0x" : "0X");
      break;
    }
    case 'o':
      do {
        digits.insert(digits.begin(), char('0' + mag % 8));
        mag /= 8;
      } while (mag);
      break;
    case 'b':
      do {
        digits.insert(digits.begin(), char('0' + mag % 2));
        mag /= 2;
      } while (mag);
      break;
    default:
      digits = std::to_string(mag);
  }
  // Precision is a minimum digit count: %.3d of 7 gives "007".
  if (sp.prec >= 0 && int(digits.size()) < sp.prec) digits.insert(0, std::size_t(sp.prec) - digits.size(), '0');
  // The sign goes before the zeros; '-' on a negative value beats '+', which beats ' '.
  if (neg) return "-" + digits;
  if (sp.plus) return "+" + digits;
  if (sp.space) return " " + digits;
  return digits;
}

// Go's strconv 'e' exponent form: at least two exponent digits.
std::string fixExponent(std::string s) {
  auto e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e + 1);
  std::size_t i = e + 1;
  char sign = '+';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++];
  std::string exp = s.substr(i);
  while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
  if (exp.size() < 2) exp.insert(0, 2 - exp.size(), '0');
  return mant + sign + exp;
}

std::string fmtFloat(double f, const Spec& sp) {
  if (std::isnan(f)) return "NaN";
  // NaN and infinities skip the verb and the '+' flag; positive infinity always carries its plus
  // sign.
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  char buf[512];
  std::string s;
  switch (sp.verb) {
    case 'f':
    case 'F': {
      // 'f' and 'e' default to six digits after the point.
      auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed, sp.prec < 0 ? 6 : sp.prec);
      s.assign(buf, r.ptr);
      break;
    }
    case 'e':
    case 'E': {
      auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific, sp.prec < 0 ? 6 : sp.prec);
      s = fixExponent(std::string(buf, r.ptr));
      if (sp.verb == 'E') {
        for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
      }
      break;
    }
    default: {  // 'g', 'v': shortest digits; exponent form when exp < -4 || exp >= eprec
      // %g with a precision prints that many significant digits in the general form, with 0 read
      // as 1.
      if (sp.prec >= 0 && sp.verb == 'g') {
        auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::general, sp.prec == 0 ? 1 : sp.prec);
        s = fixExponent(std::string(buf, r.ptr));
        break;
      }
      // With no precision, the shortest round-trip digits in scientific form first give the
      // decimal exponent: 1234567.0 has exponent 6 and prints "1.234567e+06", while 123456.0
      // prints "123456".
      auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
      std::string sci(buf, r.ptr);
      auto e = sci.find('e');
      int exp = std::stoi(sci.substr(e + 1));
      // Shortest form: like Go, the exponent form from 10^6 on.
      if (f == 0) exp = 0;
      if (exp < -4 || exp >= 6) {
        s = fixExponent(sci);
      } else {
        auto r2 = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
        s.assign(buf, r2.ptr);
      }
      break;
    }
  }
  // '+' marks every non-negative result, including zero.
  if (sp.plus && f >= 0) s.insert(0, "+");
  return s;
}

// The indices follow the order of Value::Storage's alternatives, with 0 as the empty one, and must
// stay in step with it.
const char* typeName(const Value::Storage& v) {
  switch (v.index()) {
    case 1: return "string";
    case 2: return "int";
    case 3: return "uint";
    case 4: return "float64";
    case 5: return "bool";
    case 6: return "time.Duration";
    case 7: return "time.Time";
    case 8: return "*errors.errorString";
    case 9: return "[]string";
    default: return "<nil>";
  }
}

std::string quoteRune(char32_t r) {
  std::string out = "'";
  if (r == '\'') {
    out += "\\'";
  } else if (r == '\\') {
    out += "\\\\";
  } else if (IsPrint(r)) {
    AppendRune(out, r);
  } else {
    char buf[16];
    if (r < 0x10000)
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(r));
    else
      std::snprintf(buf, sizeof buf, "\\U%08x", unsigned(r));
    out += buf;
  }
  return out + "'";
}

std::string badVerb(const Spec& sp, const Value& v) {
  if (v.isNil()) return std::string("%!") + sp.verb + "(<nil>)";
  // The value part is its %v text, e.g. %d of "x" gives "%!d(string=x)".
  return std::string("%!") + sp.verb + "(" + typeName(v.storage()) + "=" + v.String() + ")";
}

void formatOne(std::string& out, const Spec& sp, const Value& v) {
  const auto& st = v.storage();
  const char verb = sp.verb;
  if (std::holds_alternative<std::monostate>(st)) {
    if (verb == 'v') pad(out, "<nil>", sp, false);
    else out += badVerb(sp, v);
    return;
  }
  if (auto* s = std::get_if<std::string>(&st)) {
    std::string body;
    switch (verb) {
      case 'v':
      case 's':
        body = *s;
        // Precision truncates to a count of runes, not bytes: %.2s of "héllo" gives "hé".
        if (sp.prec >= 0) {
          std::size_t i = 0;
          for (int n = 0; n < sp.prec && i < body.size(); n++) i += std::max<std::size_t>(1, DecodeRune(body, i).size);
          body.resize(i);
        }
        break;
      case 'q': body = Quote(*s); break;
      case 'x':
      case 'X':
        // Each byte becomes two hex digits: %x of "hi" gives "6869".
        for (unsigned char c : *s) {
          body.push_back((verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF")[c >> 4]);
          body.push_back((verb == 'x' ? "0123456789abcdef" : "0123456789ABCDEF")[c & 15]);
        }
        break;
      default: out += badVerb(sp, v); return;
    }
    pad(out, body, sp, false);
    return;
  }
  if (auto* i = std::get_if<std::int64_t>(&st)) {
    bool neg = *i < 0;
    // The magnitude comes from unsigned subtraction, so the most negative int64 is printed
    // correctly.
    std::uint64_t mag = neg ? std::uint64_t(0) - std::uint64_t(*i) : std::uint64_t(*i);
    switch (verb) {
      case 'v': case 'd': case 'x': case 'X': case 'o': case 'b':
        pad(out, fmtInteger(mag, neg, sp), sp, true);
        return;
      // %c writes the integer as the UTF-8 encoding of that code point.
      case 'c': { std::string b; AppendRune(b, char32_t(*i)); pad(out, b, sp, false); return; }
      case 'q': pad(out, quoteRune(char32_t(*i)), sp, false); return;
      // Signed integers also accept float verbs, printing as the converted double; unsigned ones
      // do not.
      case 'f': case 'e': case 'g': pad(out, fmtFloat(double(*i), sp), sp, true); return;  // lenient
      default: out += badVerb(sp, v); return;
    }
  }
  if (auto* u = std::get_if<std::uint64_t>(&st)) {
    switch (verb) {
      case 'v': case 'd': case 'x': case 'X': case 'o': case 'b':
        pad(out, fmtInteger(*u, false, sp), sp, true);
        return;
      case 'c': { std::string b; AppendRune(b, char32_t(*u)); pad(out, b, sp, false); return; }
      case 'q': pad(out, quoteRune(char32_t(*u)), sp, false); return;
      default: out += badVerb(sp, v); return;
    }
  }
  if (auto* f = std::get_if<double>(&st)) {
    switch (verb) {
      case 'v': case 'f': case 'F': case 'e': case 'E': case 'g':
        pad(out, fmtFloat(*f, sp), sp, true);
        return;
      default: out += badVerb(sp, v); return;
    }
  }
  if (auto* b = std::get_if<bool>(&st)) {
    if (verb == 'v' || verb == 't') pad(out, *b ? "true" : "false", sp, false);
    else out += badVerb(sp, v);
    return;
  }
  if (auto* d = std::get_if<Duration>(&st)) {
    switch (verb) {
      case 'v': case 's': pad(out, d->String(), sp, false); return;
      case 'q': pad(out, Quote(d->String()), sp, false); return;
      // Numeric verbs print the raw nanosecond count: %d of 1500ms gives "1500000000".
      case 'd': case 'x': case 'X': {
        std::int64_t n = d->Nanoseconds();
        bool neg = n < 0;
        pad(out, fmtInteger(neg ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n), neg, sp), sp, true);
        return;
      }
      default: out += badVerb(sp, v); return;
    }
  }
  if (auto* t = std::get_if<Time>(&st)) {
    if (verb == 'v' || verb == 's') pad(out, t->String(), sp, false);
    else if (verb == 'q') pad(out, Quote(t->String()), sp, false);
    else out += badVerb(sp, v);
    return;
  }
  if (auto* e = std::get_if<Error>(&st)) {
    // An empty Error prints "<nil>" under %v; other verbs give "%!s(<nil>)" with no type name.
    if (!*e) {
      if (verb == 'v') pad(out, "<nil>", sp, false);
      else out += std::string("%!") + verb + "(<nil>)";
      return;
    }
    switch (verb) {
      case 'v': case 's': case 'w': pad(out, e->what(), sp, false); return;
      case 'q': pad(out, Quote(e->what()), sp, false); return;
      default: out += badVerb(sp, v); return;
    }
  }
  // Lists print like Go slices, "[a b]"; %q quotes each element, and any other verb is treated as
  // %v rather than reported.
  if (auto* l = std::get_if<std::vector<std::string>>(&st)) {
    std::string body = "[";
    for (std::size_t i = 0; i < l->size(); i++) {
      if (i) body += ' ';
      body += verb == 'q' ? Quote((*l)[i]) : (*l)[i];
    }
    body += "]";
    pad(out, body, sp, false);
    return;
  }
}

// Formats and reports the index of the argument consumed by the first %w.
std::string format(std::string_view f, std::span<const Value> args, int* wrapIndex) {
  std::string out;
  out.reserve(f.size() + 16 * args.size());
  std::size_t argi = 0;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    if (c != '%') {
      // Literal text up to the next '%' is copied in one append.
      std::size_t j = f.find('%', i);
      if (j == std::string_view::npos) j = f.size();
      out.append(f.substr(i, j - i));
      i = j;
      continue;
    }
    i++;
    // A lone '%' at the end writes "%!(NOVERB)" and ends the scan.
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec sp;
    // Flags may come in any order and repeat.
    for (; i < f.size(); i++) {
      char fl = f[i];
      if (fl == '-') sp.minus = true;
      else if (fl == '+') sp.plus = true;
      else if (fl == '#') sp.sharp = true;
      else if (fl == '0') sp.zero = true;
      else if (fl == ' ') sp.space = true;
      else break;
    }
    // '*' takes the width or precision from the next argument, consuming it even when it is not an
    // int, in which case the value stays unchanged.
    auto readNum = [&](int& dst) {
      if (i < f.size() && f[i] == '*') {
        i++;
        if (argi < args.size()) {
          if (auto* n = std::get_if<std::int64_t>(&args[argi].storage())) dst = int(*n);
          argi++;
        }
        return;
      }
      bool any = false;
      int n = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        n = n * 10 + (f[i] - '0');
        i++;
        any = true;
      }
      if (any) dst = n;
    };
    readNum(sp.width);
    if (i < f.size() && f[i] == '.') {
      i++;
      // Precision is set to 0 before reading, so "%.f" means precision 0 rather than none.
      sp.prec = 0;
      readNum(sp.prec);
    }
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    auto d = DecodeRune(f, i);
    i += d.size;
    // "%%" writes one '%' and consumes no argument; any flags before it are dropped.
    if (d.rune == '%') {
      out.push_back('%');
      continue;
    }
    // A non-ASCII verb becomes '?', so it reports as "%!?(...)".
    sp.verb = d.rune < 0x80 ? char(d.rune) : '?';
    // A directive with no argument left writes, e.g., "%!d(MISSING)" and consumes nothing.
    if (argi >= args.size()) {
      out += std::string("%!") + sp.verb + "(MISSING)";
      continue;
    }
    const Value& v = args[argi];
    if (sp.verb == 'w') {
      // Only the first %w whose argument is an Error is recorded; %w on any other value formats as
      // %v.
      if (wrapIndex && *wrapIndex < 0 && std::holds_alternative<Error>(v.storage())) *wrapIndex = int(argi);
      if (!std::holds_alternative<Error>(v.storage())) sp.verb = 'v';
    }
    formatOne(out, sp, v);
    argi++;
  }
  // Leftover arguments are listed after the text, e.g. "%!(EXTRA int=1, string=a)".
  if (argi < args.size()) {
    out += "%!(EXTRA ";
    for (std::size_t k = argi; k < args.size(); k++) {
      if (k > argi) out += ", ";
      out += typeName(args[k].storage());
      out += "=";
      out += args[k].String();
    }
    out += ")";
  }
  return out;
}

}  // namespace

std::string Value::String() const {
  std::string out;
  Spec sp;
  // A default Spec is %v with no flags, width or precision.
  formatOne(out, sp, *this);
  return out;
}

std::string SprintfV(std::string_view f, std::span<const Value> args) { return format(f, args, nullptr); }

Error ErrorfV(std::string_view f, std::span<const Value> args) {
  int wrap = -1;
  std::string text = format(f, args, &wrap);
  Error cause;
  // With no matching %w the cause stays empty and Unwrap yields no error; a WrappedError is
  // returned either way.
  if (wrap >= 0) cause = std::get<Error>(args[std::size_t(wrap)].storage());
  return MakeError<WrappedError>(std::move(text), std::move(cause));
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    auto d = DecodeRune(s, i);
    unsigned char b = static_cast<unsigned char>(s[i]);
    // Only an undecodable byte (RuneError with size 1) gets \x; a properly encoded U+FFFD has size
    // 3 and is printed as is.
    if (d.rune == RuneError && d.size == 1) {
      out += "\\x";
      out.push_back(kHexLower[b >> 4]);
      out.push_back(kHexLower[b & 15]);
      i += 1;
      continue;
    }
    char32_t r = d.rune;
    i += d.size;
    if (r == '"' || r == '\\') {
      out.push_back('\\');
      out.push_back(char(r));
      continue;
    }
    if (IsPrint(r)) {
      AppendRune(out, r);
      continue;
    }
    switch (r) {
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    char buf[16];
    if (r < ' ' || r == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", unsigned(r));
    } else if (r < 0x10000) {
      std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(r));
    } else {
      std::snprintf(buf, sizeof buf, "\\U%08x", unsigned(r));
    }
    out += buf;
  }
  out.push_back('"');
  return out;
}

}  // namespace kov::core
