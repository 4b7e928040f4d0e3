/*
 * Writes record lists as indented XML. An Encoder walks each record's fields at compile time and
 * appends one element per field to a string. XMLPrinter::write encodes every record first and then
 * wraps the result in the root element for the record type. If any value fails to encode, an error
 * element replaces all the records. Every text that reaches the output, notices and error messages
 * included, passes through AppendXMLText. RecordPrinter<XMLPrinter, RecordShape::Rows> is
 * instantiated explicitly here.
 */
#include "output/xml_printer.hpp"

#include "core/gofmt.hpp"
#include "core/utf8.hpp"
#include "output/record_printer_impl.hpp"
#include "output/record_walk.hpp"

namespace kov::output {

namespace {

// The root element of each kind of record.
template <class R>
constexpr std::string_view rootName() {
  using namespace models;
  // Chosen at compile time; a record type not listed here stops the build at the static_assert.
  if constexpr (std::is_same_v<R, PullRequest>) return "pullrequests";
  else if constexpr (std::is_same_v<R, Issue>) return "issues";
  else if constexpr (std::is_same_v<R, Repository>) return "repositories";
  else if constexpr (std::is_same_v<R, RepoMirror>) return "repo_mirrors";
  else if constexpr (std::is_same_v<R, Pipeline>) return "pipelines";
  else if constexpr (std::is_same_v<R, Release>) return "releases";
  else if constexpr (std::is_same_v<R, Label>) return "labels";
  else if constexpr (std::is_same_v<R, Organization>) return "organizations";
  else if constexpr (std::is_same_v<R, SSHKey>) return "ssh_keys";
  else if constexpr (std::is_same_v<R, Gist>) return "gists";
  else if constexpr (std::is_same_v<R, Comment>) return "comments";
  else if constexpr (std::is_same_v<R, StatusInfo>) return "status";
  else static_assert(walk::kUnsupported<R>, "no XML root element for this record");
}

// The character range of XML 1.0: the three whitespace controls and everything from space upward,
// except surrogates and U+FFFE/U+FFFF.
bool inCharacterRange(char32_t r) {
  return r == 0x09 || r == 0x0A || r == 0x0D || (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) ||
         (r >= 0x10000 && r <= 0x10FFFF);
}

// Element layout as Go's xml.Encoder with a two-space indent writes it:
// every element on a new line (none before the first), children one level
// deeper, an element with children closed on a line of its own.
class Encoder {
 public:
  // out collects the elements with no trailing newline. err keeps only the first encoding error.
  std::string out;
  core::Error err;

  template <class T>
  void element(std::string_view name, const T& v) {
    using namespace walk;
    // An absent optional writes nothing. A list writes one element per item under the same name,
    // with no wrapper, so an empty list leaves no trace.
    if constexpr (TextValue<T>) {
      leaf(name, TextOf(v));
    } else if constexpr (BoolValue<T>) {
      leaf(name, v ? "true" : "false");
    } else if constexpr (IntegerValue<T>) {
      leaf(name, std::to_string(v));
    } else if constexpr (DurationValue<T>) {
      leaf(name, std::to_string(v.Nanoseconds()));
    } else if constexpr (TimeValue<T>) {
      auto text = v.MarshalText();
      // A failed timestamp keeps the first error and skips its element. Encoding of the remaining
      // values goes on, but write then discards all of out.
      if (!text) {
        if (!err) err = text.err();
        return;
      }
      leaf(name, *text);
    } else if constexpr (OptionalValue<T>) {
      if (v.has_value()) element(name, *v);
    } else if constexpr (ListValue<T>) {
      for (const auto& item : v) element(name, item);
    } else if constexpr (core::Record<T>) {
      startTag(name);
      depth_++;
      // Compared after the fields to tell whether any child was written. A record whose fields
      // were all omitted closes on its own line as "<name></name>".
      std::size_t before = out.size();
      core::ForEachField(v, [&](const core::FieldInfo& f, const auto& fv) {
        if (f.omitEmpty && IsEmptyValue(fv)) return;
        element(XMLName(f), fv);
      });
      depth_--;
      if (out.size() != before) newLine();
      endTag(name);
    } else {
      static_assert(kUnsupported<T>, "no XML form for this field type");
    }
  }

 private:
  // No line break goes before the very first element. Each nesting level indents two more spaces.
  void newLine() {
    if (started_) out.push_back('\n');
    started_ = true;
    out.append(std::size_t(depth_) * 2, ' ');
  }
  void startTag(std::string_view name) {
    newLine();
    out.push_back('<');
    out.append(name);
    out.push_back('>');
  }
  void endTag(std::string_view name) {
    out += "</";
    out.append(name);
    out.push_back('>');
  }
  void leaf(std::string_view name, std::string_view text) {
    startTag(name);
    AppendXMLText(out, text);
    endTag(name);
  }

  int depth_ = 0;
  bool started_ = false;
};

}  // namespace

void AppendXMLText(std::string& out, std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    core::DecodedRune d = core::DecodeRune(s, i);
    switch (d.rune) {
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\t': out += "&#x9;"; break;
      case '\n': out += "&#xA;"; break;
      case '\r': out += "&#xD;"; break;
      default:
        // An invalid byte decodes as RuneError with size 1 and becomes U+FFFD. A real U+FFFD in
        // the input is three bytes long and is copied as is, as is every allowed character below.
        if (!inCharacterRange(d.rune) || (d.rune == core::RuneError && d.size == 1)) {
          core::AppendRune(out, core::RuneError);
        } else if (d.rune == 0x7F || (d.rune >= 0x80 && d.rune <= 0x9F)) {
          // Allowed in XML but read by terminals as controls: written as
          // character references.
          out += core::Sprintf("&#x%X;", static_cast<unsigned>(d.rune));
        } else {
          // Copies the original bytes rather than re-encoding the rune.
          out.append(s.substr(i, d.size));
        }
    }
    i += d.size;
  }
}

// The whole document is built before anything is written. When a value
// cannot be encoded (a timestamp beyond year 9999) the records are replaced
// by an error element, and the root is closed either way.
template <class R>
void XMLPrinter::write(std::span<const R> records) {
  constexpr std::string_view root = rootName<R>();
  Encoder enc;
  // Each record becomes one element named by R::kRecordName inside the root.
  for (const R& rec : records) enc.element(R::kRecordName, rec);
  // The root is opened and closed whatever happens, so an empty list writes just the opening and
  // closing root tags.
  std::string doc = "<" + std::string(root) + ">\n";
  if (enc.err) {
    doc += "<error>";
    AppendXMLText(doc, enc.err.what());
    doc += "</error>\n";
  } else {
    doc += enc.out;
  }
  doc += "</" + std::string(root) + ">\n";
  (void)w_->Write(doc);
}

// status becomes the element name as given; only the message is escaped.
void XMLPrinter::printNotice(std::string_view status, const std::string& message) {
  std::string line = "<" + std::string(status) + ">";
  AppendXMLText(line, message);
  line += "</" + std::string(status) + ">\n";
  (void)w_->Write(line);
}

// Emits the printer's code in this file, matching the extern template declaration in the header.
template class RecordPrinter<XMLPrinter, RecordShape::Rows>;

}  // namespace kov::output
