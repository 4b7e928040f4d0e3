#include "output/csv_printer.hpp"

#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "core/utf8.hpp"
#include "output/record_printer_impl.hpp"
#include "output/record_walk.hpp"

namespace kov::output {

namespace {

constexpr std::size_t kBufferSize = 4096;

bool needsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f == "\\.") return true;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return core::IsSpace(core::DecodeRune(f, 0).rune);
}

std::string joinPath(const std::string& prefix, std::string_view name) {
  return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

// The columns of a record: one per field, nested records flattened under
// their field's path, an optional record by the columns of the first
// record's value (one column when it is absent there). A timestamp has no
// column of its own; an optional one (a merge or close time) has one
// whether or not the first record holds a value, so that the columns of a
// list never depend on its first record.
template <class R>
void columns(const R& rec, const std::string& prefix, std::vector<std::string>& cols) {
  core::ForEachField(rec, [&](const core::FieldInfo& f, const auto& v) {
    using T = std::decay_t<decltype(v)>;
    using namespace walk;
    std::string name = joinPath(prefix, f.name);
    if constexpr (OptionalValue<T>) {
      using E = ElemOf<T>;
      if (!v.has_value()) {
        cols.push_back(std::move(name));
      } else if constexpr (core::Record<E>) {
        columns(*v, name, cols);
      } else {
        cols.push_back(std::move(name));
      }
    } else if constexpr (ListValue<T>) {
      cols.push_back(std::move(name));
    } else if constexpr (core::Record<T>) {
      columns(v, name, cols);
    } else if constexpr (!TimeValue<T>) {
      cols.push_back(std::move(name));
    }
  });
}

// The cell text of the value at the end of a column's path.
template <class T>
std::string leaf(const T& v) {
  using namespace walk;
  if constexpr (TextValue<T>) {
    return std::string(TextOf(v));
  } else if constexpr (BoolValue<T>) {
    return v ? "true" : "false";
  } else if constexpr (IntegerValue<T>) {
    return std::to_string(v);
  } else if constexpr (DurationValue<T>) {
    return std::to_string(v.Nanoseconds());
  } else if constexpr (TimeValue<T>) {
    return v.FormatRFC3339Nano();
  } else if constexpr (OptionalValue<T>) {
    // A record cannot stand in one cell (its fields have columns of their
    // own when the first record had it); anything else is written.
    if constexpr (core::Record<ElemOf<T>>) {
      return {};
    } else {
      return v.has_value() ? leaf(*v) : std::string();
    }
  } else if constexpr (ListValue<T>) {
    return v.empty() ? std::string() : std::to_string(v.size());
  } else if constexpr (core::Record<T>) {
    return {};
  } else {
    static_assert(kUnsupported<T>, "no CSV form for this field type");
  }
}

// Follows path from v, taking at each step the first field of that name;
// an absent optional value, a step into something that is not a record,
// or a name the record lacks gives the empty text.
template <class T>
std::string cell(const T& v, std::span<const std::string_view> path) {
  if (path.empty()) return leaf(v);
  if constexpr (core::Record<T>) {
    std::string out;
    bool found = false;
    core::ForEachField(v, [&](const core::FieldInfo& f, const auto& fv) {
      if (found || f.name != path.front()) return;
      found = true;
      out = cell(fv, path.subspan(1));
    });
    return out;
  } else if constexpr (walk::OptionalValue<T>) {
    return v.has_value() ? cell(*v, path) : std::string();
  } else {
    return {};
  }
}

std::vector<std::string_view> splitPath(std::string_view column) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = column.find('.', start);
    parts.push_back(column.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// CSV carries a line feed, a carriage return and a tab inside quotes; it has
// no escape for any other control character, so those and whole escape
// sequences are left out.
std::string cleanField(std::string_view f) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    std::size_t cr = f.find('\r', start);
    out += core::StripControls(f.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start));
    if (cr == std::string_view::npos) return out;
    out.push_back('\r');
    start = cr + 1;
  }
}

}  // namespace

void AppendCSVRecord(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); i++) {
    if (i > 0) out.push_back(',');
    const std::string f = cleanField(fields[i]);
    if (!needsQuotes(f)) {
      out += f;
      continue;
    }
    out.push_back('"');
    for (char c : f) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  }
  out.push_back('\n');
}

// Rows pass through a buffer of 4096 bytes that is flushed whenever it
// fills and at the end. When the output fails, one record "error: <cause>"
// is written in place of the rest.
template <class R>
void CSVPrinter::write(std::span<const R> records) {
  if (records.empty()) return;
  std::vector<std::string> cols;
  columns(records.front(), "", cols);
  std::vector<std::vector<std::string_view>> paths;
  paths.reserve(cols.size());
  for (const auto& c : cols) paths.push_back(splitPath(c));

  std::string buf;
  core::Error err;
  auto flush = [&] {
    if (!buf.empty()) err = w_->Write(buf);
    buf.clear();
  };
  AppendCSVRecord(buf, cols);
  std::vector<std::string> row(cols.size());
  for (const R& rec : records) {
    if (buf.size() >= kBufferSize) {
      flush();
      if (err) break;
    }
    for (std::size_t i = 0; i < paths.size(); i++) row[i] = cell(rec, paths[i]);
    AppendCSVRecord(buf, row);
  }
  if (!err) flush();
  if (err) {
    std::string line;
    AppendCSVRecord(line, {"error: " + err.what()});
    (void)w_->Write(line);
  }
}

void CSVPrinter::printNotice(std::string_view status, const std::string& message) {
  std::string line;
  AppendCSVRecord(line, {std::string(status), message});
  (void)w_->Write(line);
}

template class RecordPrinter<CSVPrinter, RecordShape::Rows>;

}  // namespace kov::output
