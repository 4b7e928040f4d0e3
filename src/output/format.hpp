#pragma once
// Output format names and the choice of printer by name.
#include <array>
#include <string>
#include <string_view>

namespace kov::output {

using Format = std::string;

// The supported format names, in order: table, json, yaml, xml, csv.
inline constexpr std::array<std::string_view, 5> SupportedFormats = {"table", "json", "yaml", "xml", "csv"};

// "table|json|yaml|xml|csv"
std::string SupportedFormatsHelp();

}  // namespace kov::output
