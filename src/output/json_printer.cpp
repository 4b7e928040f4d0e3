#include "output/json_printer.hpp"

#include "output/json_encode.hpp"
#include "output/record_printer_impl.hpp"

namespace kov::output {

// The text is built whole, so a value that cannot be encoded (a timestamp
// beyond year 9999) writes nothing rather than half a document.
template <class T>
void JSONPrinter::write(const T& value) {
  auto text = EncodeJSON(value);
  if (!text) return;
  (void)w_->Write(*text);
}

template class RecordPrinter<JSONPrinter, RecordShape::Values>;

}  // namespace kov::output
