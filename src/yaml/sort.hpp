#pragma once
// The order in which the YAML library the files were first written with
// sorts the keys of a map: letters by code point, runs of digits by their
// numeric value ("a2" before "a10"), a shorter text before its extensions.
#include <string_view>

namespace kov::yaml {

bool KeyLess(std::string_view a, std::string_view b);

}  // namespace kov::yaml
