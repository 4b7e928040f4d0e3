#pragma once
// --output xml: every record or list is written inside a root element named
// for the kind of record ("<pullrequests>"), one element per record named
// after the record type and one child element per field; a notice is one
// element (<success>, <error>, <warning>). Every output is a well-formed
// XML document: texts are escaped everywhere and the root is always closed.
#include <span>
#include <string>
#include <string_view>

#include "output/record_printer.hpp"

namespace kov::output {

class XMLPrinter : public RecordPrinter<XMLPrinter, RecordShape::Rows> {
 public:
  using RecordPrinter::RecordPrinter;

 private:
  friend class RecordPrinter<XMLPrinter, RecordShape::Rows>;
  template <class R>
  void write(std::span<const R> records);
  void printNotice(std::string_view status, const std::string& message);
};

extern template class RecordPrinter<XMLPrinter, RecordShape::Rows>;

// Appends s as XML character data: & < > " ' as entities, tab, line feed
// and carriage return as character references, DEL and the C1 controls
// (U+0080..U+009F) as character references too, and U+FFFD for bytes that
// are not UTF-8 and characters XML does not allow (the other C0 controls,
// ESC among them).
void AppendXMLText(std::string& out, std::string_view s);

}  // namespace kov::output
