/*
 * Joins the supported format names with "|" for help text and chooses a printer by exact format
 * name, falling back to the colour-aware table printer for any name it does not recognise.
 */
#include "output/format.hpp"

#include "output/csv_printer.hpp"
#include "output/json_printer.hpp"
#include "output/table_printer.hpp"
#include "output/xml_printer.hpp"
#include "output/yaml_printer.hpp"

namespace kov::output {

std::string SupportedFormatsHelp() {
  std::string out;
  for (auto f : SupportedFormats) {
    // A separator goes before every name except the first, so nothing trails the last name.
    if (!out.empty()) out += "|";
    out += f;
  }
  return out;
}

}  // namespace kov::output

namespace kov::output {

std::shared_ptr<Printer> NewPrinter(const Format& format, std::shared_ptr<core::Writer> w, bool color) {
  if (format == "csv") return std::make_shared<CSVPrinter>(std::move(w));
  if (format == "xml") return std::make_shared<XMLPrinter>(std::move(w));
  if (format == "json") return std::make_shared<JSONPrinter>(std::move(w));
  if (format == "yaml") return std::make_shared<YAMLPrinter>(std::move(w));
  return std::make_shared<TablePrinter>(std::move(w), color);
}

}  // namespace kov::output
