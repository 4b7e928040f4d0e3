#pragma once
// --output csv: a header row of dotted field paths taken from the first
// record ("Author.Login"), then one row per record; lists show their item
// count, nested records are flattened. A notice is one row of two fields:
// the status and the message. Rows end with a line feed; fields are quoted
// as Go's encoding/csv quotes them.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_printer.hpp"

namespace kov::output {

class CSVPrinter : public RecordPrinter<CSVPrinter, RecordShape::Rows> {
 public:
  using RecordPrinter::RecordPrinter;

 private:
  friend class RecordPrinter<CSVPrinter, RecordShape::Rows>;
  template <class R>
  void write(std::span<const R> records);
  void printNotice(std::string_view status, const std::string& message);
};

extern template class RecordPrinter<CSVPrinter, RecordShape::Rows>;

// Appends one CSV record: fields separated by commas, ended by a line
// feed. CSV has no escape for control characters: escape sequences and
// control characters other than line feed, carriage return and tab are
// left out of a field (core::StripControls). A field is quoted when it is not empty and holds a
// comma, a double quote, a carriage return or a line feed, begins with a
// white-space character, or is exactly `\.`; inside quotes a double quote is
// doubled.
void AppendCSVRecord(std::string& out, const std::vector<std::string>& fields);

}  // namespace kov::output
