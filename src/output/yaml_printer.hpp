#pragma once
// --output yaml: each operation writes one YAML document (a record as a
// mapping with lower-cased keys, a list as a sequence, a notice as message
// and status) in the block style of yaml::Marshal.

#include "output/record_printer.hpp"

namespace kov::output {

class YAMLPrinter : public RecordPrinter<YAMLPrinter, RecordShape::Values> {
 public:
  using RecordPrinter::RecordPrinter;

 private:
  friend class RecordPrinter<YAMLPrinter, RecordShape::Values>;
  template <class T>
  void write(const T& value);
};

extern template class RecordPrinter<YAMLPrinter, RecordShape::Values>;

}  // namespace kov::output
