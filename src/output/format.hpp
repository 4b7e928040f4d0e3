#pragma once
// Output format names and the choice of printer by name.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "core/writer.hpp"
#include "models/types.hpp"
#include "output/printer.hpp"

namespace kov::output {

using Format = std::string;

// The supported format names, in order: table, json, yaml, xml, csv.
inline constexpr const auto& SupportedFormats = models::OutputFormats;

// "table|json|yaml|xml|csv"
std::string SupportedFormatsHelp();

// The printer for a format name, compared exactly: "csv", "xml", "json",
// "yaml"; any other name (also "table", "" and "JSON") gives the table
// printer, the only one that takes the colour flag.
std::shared_ptr<Printer> NewPrinter(const Format& format, std::shared_ptr<core::Writer> w, bool color);

}  // namespace kov::output
