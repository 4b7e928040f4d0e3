/*
 * Defines the operations that every RecordPrinter shares. Each record operation copies its record
 * or list with every text passed through MachineText, then hands the copy to the derived printer's
 * write: as a span for the Rows shape, or as the value itself for Values. A notice has its message
 * masked and becomes either a printNotice call or a walk::Notice value.
 */
#pragma once
// Definitions of RecordPrinter's operations; included only by the source
// file of each printer, which instantiates them for its own class.
#include <span>

#include "core/secrets.hpp"
#include "output/record_printer.hpp"
#include "output/record_walk.hpp"
#include "output/safe_text.hpp"

namespace kov::output {

template <class D, RecordShape S>
template <class R>
void RecordPrinter<D, S>::one(const R& in) {
  // The secrets of the run are masked in every text; control characters
  // are left to each format's escaping.
  const R rec = WithEachText(in, &MachineText);
  // The span points at the local copy, which lives until write returns, so a Rows printer treats
  // one record as a list of one.
  if constexpr (S == RecordShape::Rows) {
    self().write(std::span<const R>(&rec, 1));
  } else {
    self().write(rec);
  }
}

template <class D, RecordShape S>
template <class R>
void RecordPrinter<D, S>::list(const List<R>& in) {
  const List<R> records = WithEachText(in, &MachineText);
  if constexpr (S == RecordShape::Rows) {
    self().write(std::span<const R>(records.data(), records.size()));
  } else {
    self().write(records);
  }
}

template <class D, RecordShape S>
void RecordPrinter<D, S>::notice(std::string_view status, const std::string& text) {
  // No MaskScope is passed here, unlike MachineText's Records scope, so a notice is masked like
  // any status line, for every secret of the run.
  const std::string message = core::MaskSecrets(text);
  if constexpr (S == RecordShape::Rows) {
    self().printNotice(status, message);
  } else {
    // Values printers get a Notice record, so JSON and YAML write it as an object with message and
    // status keys.
    self().write(walk::Notice{message, std::string(status)});
  }
}

#define KOV_RECORD_PRINTER_ONE_(Op, R) \
  template <class D, RecordShape S> \
  void RecordPrinter<D, S>::Op(const models::R& record) { \
    one(record); \
  }
#define KOV_RECORD_PRINTER_LIST_(Op, R) \
  template <class D, RecordShape S> \
  void RecordPrinter<D, S>::Op(const List<models::R>& records) { \
    list(records); \
  }
// Expands to one definition for each entry of the operation list, and each definition only
// forwards to one or list. A new entry therefore needs no code in this file.
KOV_PRINTER_RECORD_OPERATIONS(KOV_RECORD_PRINTER_ONE_, KOV_RECORD_PRINTER_LIST_)
#undef KOV_RECORD_PRINTER_ONE_
#undef KOV_RECORD_PRINTER_LIST_

template <class D, RecordShape S>
void RecordPrinter<D, S>::PrintError(const core::Error& err) {
  notice("error", err.what());
}
template <class D, RecordShape S>
void RecordPrinter<D, S>::PrintSuccess(const std::string& message) {
  notice("success", message);
}
template <class D, RecordShape S>
void RecordPrinter<D, S>::PrintWarning(const std::string& message) {
  notice("warning", message);
}

}  // namespace kov::output
