/*
 * Reads JSON answers without throwing on an unexpected shape. The accessors return zero values and
 * report the first fault to the innermost StrictReading open on this thread, which callers check
 * after converting a record. Parsing refuses over-deep text before handing it, possibly repaired,
 * to nlohmann::json. ParseObject and AcceptedDespite turn a fault in a non-GET answer into a
 * warning and an empty record. JSONBody assembles request bodies from raw JSON fragments.
 */
#include "adapter/rest/json.hpp"

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/json.hpp"
#include "core/warnings.hpp"
#include "logger/logger.hpp"

namespace kov::adapter::rest {

namespace {

// The top of a per-thread stack of StrictReadings, linked through outer_. They must end in the
// reverse order they began, which scoped locals guarantee.
thread_local StrictReading* innermost = nullptr;

// The member of j named key, noting a fault when j is neither an object nor
// null, or when the member is there but not of the kind wanted.
const Json* typed(const Json& j, std::string_view key, bool (Json::*is)() const noexcept, const char* kind) {
  if (!j.is_object()) {
    if (!j.is_null()) StrictReading::Note(KindOf(j) + " stands where an object with member " + core::Quote(key) + " belongs");
    return nullptr;
  }
  const Json* m = Member(j, key);
  if (m && !(m->*is)()) {
    StrictReading::Note("member " + core::Quote(key) + " is " + KindOf(*m) + ", not " + kind);
    return nullptr;
  }
  return m;
}

}  // namespace

StrictReading::StrictReading() : outer_(innermost) { innermost = this; }

StrictReading::~StrictReading() { innermost = outer_; }

// Only the first fault of the innermost reading is kept. When no StrictReading is open, the fault
// is dropped.
void StrictReading::Note(std::string fault) {
  if (innermost && innermost->fault_.empty()) innermost->fault_ = std::move(fault);
}

bool AcceptedDespite(std::string_view what, const std::string& fault) {
  // A GET changes nothing, so its unreadable answer is always an error. Any other method's answer
  // becomes a warning, logged when core::Warnings does not take it.
  if (what.starts_with("GET ")) return false;
  std::string text = core::Sprintf("the server accepted %s, but its answer could not be read whole: %s", what, fault);
  if (!core::Warnings::Note(text)) logger::Warn(text);
  return true;
}

std::string KindOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: return "nothing";
    // Covers the signed, unsigned and floating-point number kinds.
    default: return "a number";
  }
}

bool IsObject(const Json& j) { return j.is_object(); }

const Json* Member(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  // A member that holds null counts as missing, both here and in require.
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string Str(const Json& j, std::string_view key) {
  const Json* m = typed(j, key, &Json::is_string, "a string");
  return m ? m->get<std::string>() : std::string();
}

std::int64_t Int(const Json& j, std::string_view key) {
  const Json* m = typed(j, key, &Json::is_number, "a number");
  if (!m) return 0;
  if (m->is_number_integer()) return m->get<std::int64_t>();
  // A value no int64 holds (a hostile or broken answer) reads as none.
  double d = m->get<double>();
  // 0x1p63 is exactly 2^63, so the range test keeps the cast defined. For example, 1e19 reads as
  // 0, and so does NaN, which fails both comparisons.
  return d >= -0x1p63 && d < 0x1p63 ? static_cast<std::int64_t>(d) : 0;
}

bool Bool(const Json& j, std::string_view key) {
  const Json* m = typed(j, key, &Json::is_boolean, "a boolean");
  return m && m->get<bool>();
}

namespace {

// Notes a fault when j is an object without a value for key.
void require(const Json& j, std::string_view key) {
  // For a j that is not an object, no "missing" fault is noted here; the following Int or Str
  // notes the wrong kind instead, unless j is null.
  if (j.is_object() && !Member(j, key)) StrictReading::Note("member " + core::Quote(key) + " is missing");
}

}  // namespace

std::int64_t RequiredInt(const Json& j, std::string_view key) {
  require(j, key);
  return Int(j, key);
}

std::string RequiredStr(const Json& j, std::string_view key) {
  require(j, key);
  return Str(j, key);
}

void RequireEither(const Json& j, std::string_view key, std::string_view other) {
  if (j.is_object() && !Member(j, key) && !Member(j, other)) {
    StrictReading::Note("members " + core::Quote(key) + " and " + core::Quote(other) + " are both missing");
  }
}

core::Time Time(const Json& j, std::string_view key) {
  std::string s = Str(j, key);
  // An absent or empty string is the zero time. A string that does not parse as RFC 3339 also
  // reads as zero, without noting a fault.
  if (s.empty()) return core::Time();
  auto t = core::Time::ParseRFC3339(s);
  return t ? *t : core::Time();
}

std::optional<core::Time> NonZeroTime(const Json& j, std::string_view key) {
  core::Time t = Time(j, key);
  if (t.IsZero()) return std::nullopt;
  return t;
}

std::vector<std::string> Strings(const Json& j, std::string_view key) {
  std::vector<std::string> out;
  for (const auto& e : Array(j, key)) {
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else if (!e.is_null()) {
      StrictReading::Note("member " + core::Quote(key) + " holds " + KindOf(e) + " among its strings");
    }
  }
  return out;
}

const Json& Array(const Json& j, std::string_view key) {
  // A static empty list lets callers iterate over the returned reference with no copy and no
  // lifetime concern.
  static const Json empty = Json::array();
  const Json* m = typed(j, key, &Json::is_array, "a list");
  return m ? *m : empty;
}

namespace {

// Reads body into out; the reason when it does not read.
std::string parseInto(const std::string& body, Json& out) {
  // The depth is checked before any parse, so nlohmann never sees text nested past
  // core::MaxJSONDepth.
  if (core::JSONDeeperThan(body)) return core::Sprintf("nested more than %d levels deep", core::MaxJSONDepth);
  auto repaired = core::RepairJSONText(body);
  try {
    out = Json::parse(repaired ? *repaired : body);
  } catch (const Json::exception& ex) {
    return ex.what();
  }
  return "";
}

}  // namespace

core::Result<Json> Parse(const std::string& body, std::string_view what) {
  Json out;
  if (auto fault = parseInto(body, out); !fault.empty()) return core::Errorf("decoding the answer of %s: %s", what, fault);
  return out;
}

std::string ReadObject(const std::string& body, Json& out) {
  std::string fault = parseInto(body, out);
  // Valid JSON of another kind, such as a list or null, is a fault here too.
  if (fault.empty() && !out.is_object()) fault = "not an object";
  return fault;
}

core::Result<Json> ParseObject(const std::string& body, std::string_view what) {
  Json out;
  auto fault = ReadObject(body, out);
  if (fault.empty()) return out;
  // For an accepted change the caller gets an empty object, after the warning.
  if (AcceptedDespite(what, fault)) return NoRecord();
  return core::Errorf("decoding the answer of %s: %s", what, fault);
}

const Json& EmptyObject() {
  static const Json empty = Json::object();
  return empty;
}

const Json& NoRecord() {
  // Each call notes an answer without a record, so return it only when that is what happened.
  core::AnswersWithoutRecord::Note();
  return EmptyObject();
}

// The search is linear, and a repeated key keeps its first position: Set("a",1), Set("b",2),
// Set("a",3) yields {"a":3,"b":2}.
void JSONBody::add(std::string_view key, std::string raw) {
  for (auto& f : fields_) {
    if (f.first == key) {
      f.second = std::move(raw);
      return;
    }
  }
  fields_.emplace_back(std::string(key), std::move(raw));
}

JSONBody& JSONBody::Set(std::string_view key, std::string_view value) {
  add(key, core::JSONQuote(value));
  return *this;
}

JSONBody& JSONBody::Set(std::string_view key, std::int64_t value) {
  add(key, std::to_string(value));
  return *this;
}

JSONBody& JSONBody::Set(std::string_view key, bool value) {
  add(key, value ? "true" : "false");
  return *this;
}

JSONBody& JSONBody::Set(std::string_view key, const std::vector<std::string>& values) {
  add(key, JSONStringArray(values));
  return *this;
}

JSONBody& JSONBody::Set(std::string_view key, const std::vector<std::int64_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    out += std::to_string(values[i]);
  }
  add(key, out + "]");
  return *this;
}

JSONBody& JSONBody::SetNull(std::string_view key) {
  add(key, "null");
  return *this;
}

// Keys are quoted here, while values were already rendered as JSON when set and go out as they
// are. No fields gives "{}".
std::string JSONBody::String() const {
  std::string out = "{";
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i) out += ",";
    out += core::JSONQuote(fields_[i].first);
    out += ":";
    out += fields_[i].second;
  }
  return out + "}";
}

std::string JSONStringArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ",";
    out += core::JSONQuote(values[i]);
  }
  return out + "]";
}

}  // namespace kov::adapter::rest
