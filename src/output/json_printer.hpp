#pragma once
// --output json: each operation writes one JSON value (a record as an
// object, a list as an array, a notice as {"message", "status"}) indented
// by two spaces and followed by a line feed.
#include <memory>
#include <string>
#include <string_view>

#include "core/writer.hpp"
#include "output/record_printer.hpp"

namespace kov::output {

class JSONPrinter : public RecordPrinter<JSONPrinter> {
 public:
  explicit JSONPrinter(std::shared_ptr<core::Writer> w) : w_(std::move(w)) {}

 private:
  friend class RecordPrinter<JSONPrinter>;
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

extern template class RecordPrinter<JSONPrinter>;

}  // namespace kov::output
