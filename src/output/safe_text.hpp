#pragma once
// What the printers do to text that came from a server or a tool before it
// is written: every text of a record (nested records, lists and optional
// values included) passes through a function, on a copy of the record.
//
// The table printer shows records on a terminal: their texts lose control
// characters and escape sequences and have the run's secrets masked
// (core::SafeText). The machine formats keep every character and escape
// control characters as their format requires; their texts have the
// secrets masked only (core::MaskSecrets). A record's texts are masked for
// the secrets a record may hold (core::MaskScope::Records): a short
// password never rewrites a state or a branch name. The printers' status
// lines are lines like an error's, masked for every secret.
#include <string>

#include "core/describe.hpp"
#include "output/record_walk.hpp"

namespace kov::output {

// A text transformation: the text and the name of the record field that
// holds it (empty for a text that is no field).
using TextFn = std::string (*)(std::string_view text, std::string_view field);

// Applies fn to every text inside v.
template <class T>
void EachText(T& v, TextFn fn, std::string_view field = {}) {
  using namespace walk;
  if constexpr (std::same_as<T, std::string>) {
    v = fn(v, field);
  } else if constexpr (core::StringKind<T>) {
    v = T(fn(v.str(), field));
  } else if constexpr (OptionalValue<T>) {
    if (v.has_value()) EachText(*v, fn, field);
  } else if constexpr (ListValue<T>) {
    for (auto& item : v) EachText(item, fn, field);
  } else if constexpr (core::Record<T>) {
    core::ForEachField(v, [&](const core::FieldInfo& f, auto& value) { EachText(value, fn, f.name); });
  }
}

// A copy of v with fn applied to every text inside it.
template <class T>
T WithEachText(const T& v, TextFn fn) {
  T copy = v;
  EachText(copy, fn);
  return copy;
}

// Whether a field's text is shown with its line breaks (a body, a
// description, an error text); every other text is one line.
bool IsMultilineField(std::string_view field);

// A record's text as the table printer shows it: controls removed (line
// feeds and tabs kept in multi-line fields, else turned into blanks),
// secrets masked.
std::string TableText(std::string_view text, std::string_view field = {});
// A record's text as the machine formats carry it: secrets masked; each
// format escapes control characters its own way.
std::string MachineText(std::string_view text, std::string_view field = {});

}  // namespace kov::output
