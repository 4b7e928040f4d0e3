#include <gtest/gtest.h>

#include "core/writer.hpp"
#include "output/csv_printer.hpp"
#include "output/format.hpp"
#include "output/json_printer.hpp"
#include "output/table_printer.hpp"
#include "output/xml_printer.hpp"
#include "output/yaml_printer.hpp"

namespace kov::output {
namespace {

template <class P>
bool is(const std::shared_ptr<Printer>& p) {
  return std::dynamic_pointer_cast<P>(p) != nullptr;
}

TEST(NewPrinter, ChoosesByExactName) {
  auto w = std::make_shared<core::StringWriter>();
  EXPECT_TRUE(is<JSONPrinter>(NewPrinter("json", w, false)));
  EXPECT_TRUE(is<YAMLPrinter>(NewPrinter("yaml", w, false)));
  EXPECT_TRUE(is<XMLPrinter>(NewPrinter("xml", w, false)));
  EXPECT_TRUE(is<CSVPrinter>(NewPrinter("csv", w, false)));
  for (const char* other : {"table", "", "JSON", "Json", "text"}) {
    EXPECT_TRUE(is<TablePrinter>(NewPrinter(other, w, false))) << other;
  }
}

TEST(NewPrinter, ColourReachesTheTablePrinterOnly) {
  auto w = std::make_shared<core::StringWriter>();
  NewPrinter("json", w, true)->PrintSuccess("done");
  EXPECT_EQ(w->str(), "{\n  \"message\": \"done\",\n  \"status\": \"success\"\n}\n");
  w->clear();
  NewPrinter("table", w, true)->PrintSuccess("done");
  EXPECT_EQ(w->str(), "\x1b[32m\u2713 done\x1b[0m\n");
  w->clear();
  NewPrinter("table", w, false)->PrintSuccess("done");
  EXPECT_EQ(w->str(), "\u2713 done\n");
}

TEST(SupportedFormats, HelpText) { EXPECT_EQ(SupportedFormatsHelp(), "table|json|yaml|xml|csv"); }

}  // namespace
}  // namespace kov::output
