/*
 * Implements the typed flag values, the flag record and the flag set parser. Var records a value's
 * current text as the default and registers the flag in a name-sorted vector plus a shorthand
 * list. Parse walks the words and hands long and short forms to parseLong and parseShort, which
 * both go through setFlag to convert text via the Value and mark the flag changed. Integers,
 * booleans and slices are parsed by helpers that reproduce Go's strconv and csv behaviour and
 * error texts. Each flag that is actually added bumps the static generation counter shared by all
 * sets.
 */
#include "cmdtree/flag.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/gofmt.hpp"

namespace kov::cmdtree {

namespace {

// Lowercases ASCII letters only, independent of locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Produces texts such as: strconv.ParseInt: parsing "12x": invalid syntax.
core::Error numError(std::string_view fn, std::string_view num, std::string_view why) {
  return core::Errorf("strconv.%s: parsing %s: %s", fn, core::Quote(num), why);
}

// saw holds the last character class: '^' at the start, '0' after a digit or base prefix, '_'
// after an underscore, '!' after anything else. An underscore must follow a digit or prefix, must
// not be followed by a non-digit, and must not end the text. So "1_000" and "0x_1f" pass, while
// "_1", "1__0" and "1_" fail.
bool underscoreOK(std::string_view s) {
  char saw = '^';
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    if ((s[i] >= '0' && s[i] <= '9') || (hex && lower(s[i]) >= 'a' && lower(s[i]) <= 'f')) {
      saw = '0';
      continue;
    }
    if (s[i] == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// Writes fields the way Go's csv.Writer does (quoting only when needed).
std::string writeCSV(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& f = fields[i];
    bool quote = !f.empty() && (f.find_first_of(",\"\r\n") != std::string::npos || f[0] == ' ' || f[0] == '\t');
    if (!quote) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace

// Overflow past 64 bits only sets range, and scanning continues, so a later bad digit still
// reports "invalid syntax" rather than "value out of range". Underscores are checked after the
// digit loop. The sign is then checked against 2^63: positives must be below it, negatives may
// equal it.
core::Result<std::int64_t> ParseGoInt(std::string_view s0, int wantBase) {
  constexpr std::string_view fn = "ParseInt";
  if (s0.empty()) return numError(fn, s0, "invalid syntax");
  std::string_view s = s0;
  bool neg = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return numError(fn, s0, "invalid syntax");
  const bool base0 = wantBase == 0;
  unsigned base = base0 ? 10 : unsigned(wantBase);
  std::string_view digits = s;
  // Prefixes apply only in base 0. "0b", "0o" and "0x" need at least one digit after them: "0x"
  // alone falls to octal, where 'x' fails the base check. "0" gives 0, and "017" gives 15.
  if (base0 && s[0] == '0') {
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      digits = s.substr(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      digits = s.substr(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      digits = s.substr(2);
    } else {
      base = 8;
      digits = s.substr(1);
    }
  }
  std::uint64_t n = 0;
  bool underscores = false, range = false;
  for (char c : digits) {
    unsigned d;
    if (c == '_' && base0) {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = unsigned(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      // Letters map to 10 through 35, so any letter at or above the base is rejected by the next
      // check.
      d = unsigned(lower(c) - 'a' + 10);
    } else {
      return numError(fn, s0, "invalid syntax");
    }
    if (d >= base) return numError(fn, s0, "invalid syntax");
    if (range) continue;
    // Tests whether n*base+d would exceed the 64-bit maximum before computing it.
    if (n > (UINT64_MAX - d) / base) {
      range = true;
      continue;
    }
    n = n * base + d;
  }
  // Checks the unsigned text including any prefix, so "0x_1" passes because the prefix counts as a
  // digit.
  if (underscores && !underscoreOK(s)) return numError(fn, s0, "invalid syntax");
  constexpr std::uint64_t cutoff = std::uint64_t(1) << 63;
  if (range || (!neg && n >= cutoff) || (neg && n > cutoff)) return numError(fn, s0, "value out of range");
  // 2^63 has no positive int64 form to negate, so INT64_MIN is returned directly. For example,
  // "-9223372036854775808" takes this path.
  if (neg) return n == cutoff ? INT64_MIN : -std::int64_t(n);
  return std::int64_t(n);
}

// Only these exact spellings are accepted; "yes" or "tRue" gives a syntax error.
core::Result<bool> ParseGoBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "true" || s == "TRUE" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "false" || s == "FALSE" || s == "False") return false;
  return numError("ParseBool", s, "invalid syntax");
}

// Reads one record. In a quoted field a doubled quote stands for one quote, and the closing quote
// must be followed by a comma or the end. A bare quote in an unquoted field is an error. Columns
// are 1-based. "a," gives {"a",""}, and empty input gives {""}.
core::Result<std::vector<std::string>> ReadCSVLine(std::string_view s) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  auto fail = [](std::size_t col, std::string_view what) {
    return core::Errorf("parse error on line 1, column %d: %s", col, what);
  };
  while (true) {
    std::string field;
    if (i < s.size() && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += s[i++];
      }
      // An unclosed quote is reported one column past the end of the text.
      if (!closed) return fail(s.size() + 1, "extraneous or missing \" in quoted-field");
      if (i < s.size() && s[i] != ',') return fail(i + 1, "extraneous or missing \" in quoted-field");
    } else {
      while (i < s.size() && s[i] != ',') {
        if (s[i] == '"') return fail(i + 1, "bare \" in non-quoted-field");
        field += s[i++];
      }
    }
    fields.push_back(std::move(field));
    if (i >= s.size()) break;
    ++i;  // the comma
  }
  return fields;
}

// ---- values ----

StringValue::StringValue(std::string* p, std::string def) {
  // With no target variable, the value keeps its own storage. In either case the default is
  // written into the target, overwriting whatever the caller's variable held.
  if (!p) {
    own_ = std::make_unique<std::string>();
    p = own_.get();
  }
  p_ = p;
  *p_ = std::move(def);
}

core::Error StringValue::Set(std::string_view text) {
  *p_ = std::string(text);
  return {};
}

// Same storage rule as StringValue.
BoolValue::BoolValue(bool* p, bool def) {
  if (!p) {
    own_ = std::make_unique<bool>();
    p = own_.get();
  }
  p_ = p;
  *p_ = def;
}

core::Error BoolValue::Set(std::string_view text) {
  auto v = ParseGoBool(text);
  if (!v) return v.err();
  *p_ = *v;
  return {};
}

IntValue::IntValue(std::int64_t* p, std::int64_t def) {
  if (!p) {
    own_ = std::make_unique<std::int64_t>();
    p = own_.get();
  }
  p_ = p;
  *p_ = def;
}

core::Error IntValue::Set(std::string_view text) {
  // Uses base 0, so "0x10" gives 16 and "1_000" gives 1000.
  auto v = ParseGoInt(text);
  if (!v) return v.err();
  *p_ = *v;
  return {};
}

DurationValue::DurationValue(core::Duration* p, core::Duration def) {
  if (!p) {
    own_ = std::make_unique<core::Duration>();
    p = own_.get();
  }
  p_ = p;
  *p_ = def;
}

core::Error DurationValue::Set(std::string_view text) {
  auto v = core::ParseDuration(text);
  if (!v) return v.err();
  *p_ = *v;
  return {};
}

StringSliceValue::StringSliceValue(std::vector<std::string>* p, std::vector<std::string> def) {
  if (!p) {
    own_ = std::make_unique<std::vector<std::string>>();
    p = own_.get();
  }
  p_ = p;
  *p_ = std::move(def);
}

// Prints "[a,b]"; an empty list prints "[]", which DefaultIsZeroValue compares against.
std::string StringSliceValue::String() const { return "[" + writeCSV(*p_) + "]"; }

// The first Set on this value replaces the default, and later calls append. With default {x}, "--s
// a,b --s c" yields {a,b,c}. An empty text parses to no fields, so a first "--s=" clears the list.
// changed_ belongs to the value and is not reset by Parse.
core::Error StringSliceValue::Set(std::string_view text) {
  std::vector<std::string> v;
  if (!text.empty()) {
    auto r = ReadCSVLine(text);
    if (!r) return r.err();
    v = std::move(*r);
  }
  if (!changed_) {
    *p_ = std::move(v);
  } else {
    p_->insert(p_->end(), v.begin(), v.end());
  }
  changed_ = true;
  return {};
}

// ---- flag ----

bool Flag::Required() const {
  auto it = Annotations.find(std::string(kRequiredAnnotation));
  // Required only when the annotation exists and its first value is exactly "true".
  return it != Annotations.end() && !it->second.empty() && it->second[0] == "true";
}

bool Flag::DefaultIsZeroValue() const {
  std::string t = Val ? Val->Type() : "";
  if (t == "bool") return DefValue == "false";
  if (t == "duration") return DefValue == "0" || DefValue == "0s";
  if (t == "int") return DefValue == "0";
  if (t == "string") return DefValue.empty();
  if (t == "stringSlice") return DefValue == "[]";
  // For types not listed above, any of the common zero spellings counts as zero.
  return DefValue == "false" || DefValue == "<nil>" || DefValue.empty() || DefValue == "0";
}

// ---- flag set ----

FlagPtr FlagSet::Var(std::unique_ptr<Value> value, std::string name, std::string shorthand, std::string usage) {
  auto f = std::make_shared<Flag>();
  f->Name = std::move(name);
  f->Shorthand = std::move(shorthand);
  f->Usage = std::move(usage);
  // The default text is read from the value, which its constructor has already set to the default.
  f->DefValue = value->String();
  // Switches get NoOptDefVal "true", so a bare "--flag" sets them without consuming the next word.
  if (value->Type() == "bool") f->NoOptDefVal = "true";
  f->Val = std::move(value);
  AddFlag(f);
  return f;
}

FlagPtr FlagSet::StringVarP(std::string* p, std::string name, std::string shorthand, std::string def,
                            std::string usage) {
  // The typed definitions differ only in which Value they construct around p and def.
  return Var(std::make_unique<StringValue>(p, std::move(def)), std::move(name), std::move(shorthand),
             std::move(usage));
}

FlagPtr FlagSet::BoolVarP(bool* p, std::string name, std::string shorthand, bool def, std::string usage) {
  return Var(std::make_unique<BoolValue>(p, def), std::move(name), std::move(shorthand), std::move(usage));
}

FlagPtr FlagSet::IntVarP(std::int64_t* p, std::string name, std::string shorthand, std::int64_t def,
                         std::string usage) {
  return Var(std::make_unique<IntValue>(p, def), std::move(name), std::move(shorthand), std::move(usage));
}

FlagPtr FlagSet::DurationVarP(core::Duration* p, std::string name, std::string shorthand, core::Duration def,
                              std::string usage) {
  return Var(std::make_unique<DurationValue>(p, def), std::move(name), std::move(shorthand), std::move(usage));
}

FlagPtr FlagSet::StringSliceVarP(std::vector<std::string>* p, std::string name, std::string shorthand,
                                 std::vector<std::string> def, std::string usage) {
  return Var(std::make_unique<StringSliceValue>(p, std::move(def)), std::move(name), std::move(shorthand),
             std::move(usage));
}

std::vector<FlagPtr>::const_iterator FlagSet::position(std::string_view name) const {
  // Binary search; formal_ stays sorted only because AddFlagIfAbsent inserts at this position.
  return std::lower_bound(formal_.begin(), formal_.end(), name,
                          [](const FlagPtr& f, std::string_view n) { return f->Name < n; });
}

void FlagSet::AddFlag(const FlagPtr& flag) {
  // A duplicate name is a program error and throws here, unlike AddFlagIfAbsent, which ignores it.
  if (Lookup(flag->Name)) throw std::logic_error("flag redefined: " + flag->Name);
  AddFlagIfAbsent(flag);
}

void FlagSet::AddFlagSet(const FlagSet& other) {
  // The flag objects are shared, not copied, so setting a flag through one set changes it in every
  // set that holds it.
  for (const auto& f : other.formal_) AddFlagIfAbsent(f);
}

void FlagSet::AddFlagIfAbsent(const FlagPtr& flag) {
  auto at = position(flag->Name);
  if (at != formal_.end() && (*at)->Name == flag->Name) return;
  formal_.insert(at, flag);
  // A shorthand longer than one character, or one already taken, is never registered, so it cannot
  // be parsed.
  if (flag->Shorthand.size() == 1 && !ShorthandLookup(flag->Shorthand[0])) {
    shorthands_.emplace_back(flag->Shorthand[0], flag);
  }
  ++generation_;
}

FlagPtr FlagSet::Lookup(std::string_view name) const {
  auto at = position(name);
  return at != formal_.end() && (*at)->Name == name ? *at : nullptr;
}

FlagPtr FlagSet::ShorthandLookup(char c) const {
  // Linear scan in registration order, so the first flag to take a letter keeps it.
  for (const auto& [shorthand, f] : shorthands_) {
    if (shorthand == c) return f;
  }
  return nullptr;
}

void FlagSet::VisitAll(const std::function<void(const FlagPtr&)>& fn) const {
  for (const auto& f : formal_) fn(f);
}

bool FlagSet::HasAvailableFlags() const {
  for (const auto& f : formal_) {
    if (!f->Hidden) return true;
  }
  return false;
}

core::Error FlagSet::setFlag(Flag& flag, std::string_view value) {
  // The flag is marked changed only on success. The error names both forms, as in: invalid
  // argument "x" for "-n, --num" flag: ...
  if (auto err = flag.Val->Set(value)) {
    std::string name = flag.Shorthand.empty() ? "--" + flag.Name : "-" + flag.Shorthand + ", --" + flag.Name;
    return core::Errorf("invalid argument %s for %s flag: %v", core::Quote(value), core::Quote(name), err);
  }
  flag.Changed = true;
  return {};
}

core::Error FlagSet::Set(std::string_view name, std::string_view value) {
  auto f = Lookup(name);
  if (!f) return core::Errorf("no such flag -%v", name);
  return setFlag(*f, value);
}

bool FlagSet::Changed(std::string_view name) const {
  auto f = Lookup(name);
  return f && f->Changed;
}

core::Error FlagSet::SetAnnotation(std::string_view name, std::string key, std::vector<std::string> values) {
  auto f = Lookup(name);
  if (!f) return core::Errorf("no such flag -%v", name);
  f->Annotations[std::move(key)] = std::move(values);
  return {};
}

core::Error FlagSet::parseLong(const std::string& s, std::vector<std::string>& rest) {
  std::string name = s.substr(2);
  // Rejects "---x" and "--=x"; a bare "--" never reaches here because Parse handles it first.
  if (name.empty() || name[0] == '-' || name[0] == '=') return core::Errorf("bad flag syntax: %s", s);
  std::string value;
  bool hasValue = false;
  if (auto eq = name.find('='); eq != std::string::npos) {
    value = name.substr(eq + 1);
    name.resize(eq);
    hasValue = true;
  }
  auto flag = Lookup(name);
  if (!flag) return core::Errorf("unknown flag: --%s", name);
  // Without "=", a switch uses NoOptDefVal and otherwise the next word is taken. So "--num 5"
  // consumes "5", but in "--verbose false" the word "false" stays positional.
  if (!hasValue) {
    if (!flag->NoOptDefVal.empty()) {
      value = flag->NoOptDefVal;
    } else if (!rest.empty()) {
      value = rest.front();
      rest.erase(rest.begin());
    } else {
      return core::Errorf("flag needs an argument: %s", s);
    }
  }
  return setFlag(*flag, value);
}

core::Error FlagSet::parseShort(const std::string& s, std::vector<std::string>& rest) {
  std::string shorthands = s.substr(1);
  while (!shorthands.empty()) {
    char c = shorthands[0];
    auto flag = ShorthandLookup(c);
    if (!flag) return core::Errorf("unknown shorthand flag: '%c' in -%s", c, shorthands);
    std::string value;
    std::string next = shorthands.substr(1);
    // Reads a group letter by letter. In "-vn5", v is a switch, and n takes the rest "5" as its
    // value, which ends the group. "-v=false" sets v from the text after "=".
    if (shorthands.size() > 2 && shorthands[1] == '=') {
      value = shorthands.substr(2);
      next.clear();
    } else if (!flag->NoOptDefVal.empty()) {
      value = flag->NoOptDefVal;
    } else if (shorthands.size() > 1) {
      value = shorthands.substr(1);
      next.clear();
    } else if (!rest.empty()) {
      value = rest.front();
      rest.erase(rest.begin());
    } else {
      return core::Errorf("flag needs an argument: '%c' in -%s", c, shorthands);
    }
    if (auto err = setFlag(*flag, value)) return err;
    shorthands = std::move(next);
  }
  return {};
}

core::Error FlagSet::Parse(const std::vector<std::string>& argv) {
  args_.clear();
  argsLenAtDash_ = -1;
  std::vector<std::string> rest(argv.begin(), argv.end());
  while (!rest.empty()) {
    std::string s = std::move(rest.front());
    rest.erase(rest.begin());
    // Words shorter than two characters or not starting with "-" are positional, including a lone
    // "-". Flags may come after positional words.
    if (s.size() < 2 || s[0] != '-') {
      args_.push_back(std::move(s));
      continue;
    }
    if (s[1] == '-') {
      if (s.size() == 2) {
        // Records how many positional words came before "--"; the words after it are kept
        // unparsed, and "--" itself is dropped.
        argsLenAtDash_ = int(args_.size());
        args_.insert(args_.end(), rest.begin(), rest.end());
        break;
      }
      if (auto err = parseLong(s, rest)) return err;
    } else {
      if (auto err = parseShort(s, rest)) return err;
    }
  }
  return {};
}

template <class V>
V* FlagSet::valueOf(std::string_view name, std::string_view type, core::Error& err) const {
  auto f = Lookup(name);
  if (!f) {
    err = core::Errorf("flag accessed but not defined: %s", name);
    return nullptr;
  }
  // The dynamic_cast requires the exact concrete value class; a mismatch reports both the
  // requested type and the flag's own type.
  auto* v = dynamic_cast<V*>(f->Val.get());
  if (!v) {
    err = core::Errorf("trying to get %s value of flag of type %s", type, f->Val->Type());
    return nullptr;
  }
  return v;
}

core::Result<std::string> FlagSet::GetString(std::string_view name) const {
  core::Error err;
  auto* v = valueOf<StringValue>(name, "string", err);
  if (!v) return err;
  // The getters read through the value's pointer, so they see a caller-bound variable as well as
  // owned storage.
  return *v->ptr();
}

core::Result<bool> FlagSet::GetBool(std::string_view name) const {
  core::Error err;
  auto* v = valueOf<BoolValue>(name, "bool", err);
  if (!v) return err;
  return *v->ptr();
}

core::Result<std::int64_t> FlagSet::GetInt(std::string_view name) const {
  core::Error err;
  auto* v = valueOf<IntValue>(name, "int", err);
  if (!v) return err;
  return *v->ptr();
}

core::Result<core::Duration> FlagSet::GetDuration(std::string_view name) const {
  core::Error err;
  auto* v = valueOf<DurationValue>(name, "duration", err);
  if (!v) return err;
  return *v->ptr();
}

core::Result<std::vector<std::string>> FlagSet::GetStringSlice(std::string_view name) const {
  core::Error err;
  auto* v = valueOf<StringSliceValue>(name, "stringSlice", err);
  if (!v) return err;
  return *v->ptr();
}

std::string FlagSet::FlagUsages() const {
  struct Line {
    std::string head, usage;
  };
  std::vector<Line> lines;
  std::size_t maxlen = 0;
  for (const auto& f : formal_) {
    if (f->Hidden) continue;
    // Flags without a shorthand are indented by six spaces so their "--" lines up with "-s, --".
    std::string line = f->Shorthand.empty() ? "      --" + f->Name : "  -" + f->Shorthand + ", --" + f->Name;
    std::string type = f->Val->Type();
    std::string varname = type;
    // Switches show no value word, and string slices show "strings".
    if (type == "bool") {
      varname.clear();
    } else if (type == "stringSlice") {
      varname = "strings";
    }
    std::string usage = f->Usage;
    // A back-quoted word in the usage names the value.
    if (auto a = usage.find('`'); a != std::string::npos) {
      if (auto b = usage.find('`', a + 1); b != std::string::npos) {
        varname = usage.substr(a + 1, b - a - 1);
        usage = usage.substr(0, a) + varname + usage.substr(b + 1);
      }
    }
    if (!varname.empty()) line += " " + varname;
    // A bare-flag value is shown as "[=...]", except "true" on a switch, which is the usual case.
    if (!f->NoOptDefVal.empty()) {
      if (type == "string") {
        line += "[=\"" + f->NoOptDefVal + "\"]";
      } else if (type == "bool") {
        if (f->NoOptDefVal != "true") line += "[=" + f->NoOptDefVal + "]";
      } else {
        line += "[=" + f->NoOptDefVal + "]";
      }
    }
    // The width is measured before the default text is added to the usage, so defaults do not
    // shift the alignment. Usage texts begin at column maxlen+2.
    maxlen = std::max(maxlen, line.size() + 1);
    if (!f->DefaultIsZeroValue()) {
      // String defaults are quoted so that empty or space-filled values remain visible.
      usage += type == "string" ? " (default " + core::Quote(f->DefValue) + ")" : " (default " + f->DefValue + ")";
    }
    lines.push_back({std::move(line), std::move(usage)});
  }
  std::string out;
  for (const auto& l : lines) {
    out += l.head;
    out += ' ';
    out.append(maxlen - l.head.size(), ' ');
    out += ' ';
    out += l.usage;
    out += '\n';
  }
  return out;
}

}  // namespace kov::cmdtree
