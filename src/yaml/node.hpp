#pragma once
// A YAML document as a tree that keeps the order of mapping keys. The
// writer turns a tree into text; the reader builds one from a file.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kov::yaml {

enum class Kind { Scalar, Sequence, Mapping };

// How a scalar was written (reader) or is to be written (writer).
enum class Style {
  Any,           // writer: a text, quoted only where YAML needs it
  Plain,         // writer: exactly as given, never quoted (numbers, booleans, null, timestamps)
  SingleQuoted,
  DoubleQuoted,
  Literal,
  Folded,
};

// Tags of the core schema.
inline constexpr std::string_view StrTag = "!!str";
inline constexpr std::string_view IntTag = "!!int";
inline constexpr std::string_view FloatTag = "!!float";
inline constexpr std::string_view BoolTag = "!!bool";
inline constexpr std::string_view NullTag = "!!null";
inline constexpr std::string_view TimestampTag = "!!timestamp";
inline constexpr std::string_view BinaryTag = "!!binary";
inline constexpr std::string_view MapTag = "!!map";
inline constexpr std::string_view SeqTag = "!!seq";

struct Node {
  struct Entry;

  Kind kind = Kind::Scalar;
  // Scalars: the text. The tag is the explicit or resolved tag in short
  // form ("!!int"); empty means "resolve from the text".
  std::string value;
  std::string tag;
  Style style = Style::Any;
  std::vector<Node> items;     // sequence items
  std::vector<Entry> entries;  // mapping entries, in order
  int line = 0;                // 1-based position in the source (reader)
  int column = 0;

  // Writer helpers.
  static Node Str(std::string s);
  static Node Int(std::int64_t v);
  static Node Bool(bool v);
  static Node Null();
  // A scalar written exactly as given (timestamps and the like).
  static Node Plain(std::string text);
  static Node Seq();
  static Node Map();

  bool isNull() const;  // a scalar that is null (tag !!null or resolved so)
  // Mapping: appends an entry with a text key; returns the value.
  Node& add(std::string key, Node value);
  // Mapping: the value of the first entry whose key text equals key.
  const Node* get(std::string_view key) const;
  Node* get(std::string_view key);
  // Sequence: appends an item.
  Node& push(Node item);
};

struct Node::Entry {
  Node key;
  Node value;
};

}  // namespace kov::yaml
