#pragma once
// --output csv: a header row of dotted field paths taken from the first
// record ("Author.Login"), then one row per record; lists show their item
// count, nested records are flattened. A notice is one row of two fields:
// the status and the message. Rows end with a line feed; fields are quoted
// as Go's encoding/csv quotes them.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/writer.hpp"
#include "output/record_printer.hpp"

namespace kov::output {

class CSVPrinter : public RecordPrinter<CSVPrinter> {
 public:
  explicit CSVPrinter(std::shared_ptr<core::Writer> w) : w_(std::move(w)) {}

 private:
  friend class RecordPrinter<CSVPrinter>;
  template <class R>
  void write(std::span<const R> records);
  template <class R>
  void printOne(const R& rec) {
    write(std::span<const R>(&rec, 1));
  }
  template <class R>
  void printList(const List<R>& list) {
    write(std::span<const R>(list.data(), list.size()));
  }
  void printNotice(std::string_view status, const std::string& message);

  std::shared_ptr<core::Writer> w_;
};

extern template class RecordPrinter<CSVPrinter>;

// Appends one CSV record: fields separated by commas, ended by a line
// feed. A field is quoted when it is not empty and holds a comma, a double
// quote, a carriage return or a line feed, begins with a white-space
// character, or is exactly `\.`; inside quotes a double quote is doubled.
void AppendCSVRecord(std::string& out, const std::vector<std::string>& fields);

}  // namespace kov::output
