#pragma once
// The tag a plain (unquoted) scalar resolves to, by the rules of the YAML
// library the files were first written with: null, bool, int, float,
// timestamp or str.
#include <string>
#include <string_view>

namespace kov::yaml {

std::string_view ResolvePlain(std::string_view text);

// Whether a text may be written unquoted without reading back as another
// type (this also rules out the older yes/no/on/off forms and base-60
// numbers).
bool PlainIsString(std::string_view text);

}  // namespace kov::yaml
