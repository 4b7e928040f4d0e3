#pragma once
// --output json: each operation writes one JSON value (a record as an
// object, a list as an array, a notice as {"message", "status"}) indented
// by two spaces and followed by a line feed.

#include "output/record_printer.hpp"

namespace kov::output {

class JSONPrinter : public RecordPrinter<JSONPrinter, RecordShape::Values> {
 public:
  using RecordPrinter::RecordPrinter;

 private:
  friend class RecordPrinter<JSONPrinter, RecordShape::Values>;
  template <class T>
  void write(const T& value);
};

extern template class RecordPrinter<JSONPrinter, RecordShape::Values>;

}  // namespace kov::output
