#pragma once
// The common frame of the machine-readable printers (JSON, YAML, XML, CSV):
// every record operation of Printer comes down to "print one record" or
// "print a list of records", and every notice to a status and a message.
// A printer derives from RecordPrinter<Itself, Shape> and provides
//
//   Values (JSON, YAML): template <class T> void write(const T& value);
//     one document per value: a record, a list, or a walk::Notice
//     {message, status}.
//   Rows (CSV, XML): template <core::Record R>
//     void write(std::span<const R> records);
//     void printNotice(std::string_view status, const std::string& message);
//     a single record is written as a span of one.
//
// The operations are instantiated once, in the printer's own source file
// (record_printer_impl.hpp; `template class RecordPrinter<P, Shape>;`).
#include <memory>
#include <string>
#include <string_view>

#include "core/writer.hpp"
#include "output/printer.hpp"

namespace kov::output {

enum class RecordShape { Values, Rows };

template <class Derived, RecordShape Shape>
class RecordPrinter : public Printer {
 public:
  explicit RecordPrinter(std::shared_ptr<core::Writer> w) : w_(std::move(w)) {}

  KOV_PRINTER_OVERRIDES

 protected:
  std::shared_ptr<core::Writer> w_;

 private:
  Derived& self() { return static_cast<Derived&>(*this); }
  template <class R>
  void one(const R& rec);
  template <class R>
  void list(const List<R>& records);
  void notice(std::string_view status, const std::string& message);
};

}  // namespace kov::output
