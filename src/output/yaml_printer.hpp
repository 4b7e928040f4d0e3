#pragma once
// --output yaml: each operation writes one YAML document (a record as a
// mapping with lower-cased keys, a list as a sequence, a notice as message
// and status) in the block style of yaml::Marshal.
#include <memory>
#include <string>
#include <string_view>

#include "core/writer.hpp"
#include "output/record_printer.hpp"

namespace kov::output {

class YAMLPrinter : public RecordPrinter<YAMLPrinter> {
 public:
  explicit YAMLPrinter(std::shared_ptr<core::Writer> w) : w_(std::move(w)) {}

 private:
  friend class RecordPrinter<YAMLPrinter>;
  template <class T>
  void write(const T& value);
  template <class R>
  void printOne(const R& rec) {
    write(rec);
  }
  template <class R>
  void printList(const List<R>& list) {
    write(list);
  }
  void printNotice(std::string_view status, const std::string& message);

  std::shared_ptr<core::Writer> w_;
};

extern template class RecordPrinter<YAMLPrinter>;

}  // namespace kov::output
