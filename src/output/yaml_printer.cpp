/*
 * Turns records, lists and field values into a yaml::Node tree by recursing on the value's kind,
 * and writes the marshalled tree in one call. An optional that has no value becomes a null node. A
 * field marked omitEmpty with an empty value leaves no key at all. Timestamps become RFC 3339 text
 * with nanoseconds, and durations become their String text.
 */
#include "output/yaml_printer.hpp"

#include "output/record_printer_impl.hpp"
#include "output/record_walk.hpp"
#include "yaml/node.hpp"
#include "yaml/writer.hpp"

namespace kov::output {

namespace {

// The YAML tree of a record, a list or a field value.
template <class T>
yaml::Node toNode(const T& v) {
  using namespace walk;
  if constexpr (TextValue<T>) {
    return yaml::Node::Str(std::string(TextOf(v)));
  } else if constexpr (BoolValue<T>) {
    return yaml::Node::Bool(v);
  } else if constexpr (IntegerValue<T>) {
    return yaml::Node::Int(v);
  } else if constexpr (DurationValue<T>) {
    return yaml::Node::Str(v.String());
  } else if constexpr (TimeValue<T>) {
    // Made with Node::Plain, unlike the other texts, which use Node::Str.
    return yaml::Node::Plain(v.FormatRFC3339Nano());
  } else if constexpr (OptionalValue<T>) {
    return v.has_value() ? toNode(*v) : yaml::Node::Null();
  } else if constexpr (ListValue<T>) {
    // An absent list is written like an empty one: [].
    yaml::Node seq = yaml::Node::Seq();
    for (const auto& item : v) seq.push(toNode(item));
    return seq;
  } else if constexpr (core::Record<T>) {
    yaml::Node map = yaml::Node::Map();
    // Keys come from YAMLKey, in the order core::ForEachField visits the fields.
    core::ForEachField(v, [&](const core::FieldInfo& f, const auto& fv) {
      if (f.omitEmpty && IsEmptyValue(fv)) return;
      map.add(YAMLKey(f), toNode(fv));
    });
    return map;
  } else {
    static_assert(kUnsupported<T>, "no YAML form for this field type");
  }
}

}  // namespace

template <class T>
void YAMLPrinter::write(const T& value) {
  (void)w_->Write(yaml::Marshal(toNode(value)));
}

template class RecordPrinter<YAMLPrinter, RecordShape::Values>;

}  // namespace kov::output
