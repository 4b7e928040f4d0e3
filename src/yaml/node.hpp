#pragma once
// A YAML document as a tree that keeps the order of mapping keys. The
// writer turns a tree into text; the reader builds one from a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "yaml/children.hpp"

namespace kov::yaml {

enum class Kind : std::uint8_t { Scalar, Sequence, Mapping };

// How a scalar was written (reader) or is to be written (writer).
enum class Style : std::uint8_t {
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

// A node's tag in short form ("!!int"); empty means none. It reads like a
// string. A tag of the core schema is shared; any other tag is the node's
// own copy. Every node of a document carries one, so it takes one word.
class Tag {
 public:
  Tag() = default;
  Tag(std::string_view text);
  Tag(const std::string& text) : Tag(std::string_view(text)) {}
  Tag(const char* text) : Tag(std::string_view(text)) {}
  Tag(const Tag& other);
  Tag(Tag&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
  Tag& operator=(const Tag& other);
  Tag& operator=(Tag&& other) noexcept;
  ~Tag() { release(); }

  std::string_view view() const {
    if (bits_ & kOwned) return *reinterpret_cast<const std::string*>(bits_ & ~kOwned);
    return bits_ ? *reinterpret_cast<const std::string_view*>(bits_) : std::string_view();
  }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  bool empty() const { return view().empty(); }
  std::size_t size() const { return view().size(); }

  friend bool operator==(const Tag& a, std::string_view b) { return a.view() == b; }

 private:
  // Zero for no tag; else the address of a shared constant (a
  // std::string_view) or, with the lowest bit set, of the tag's own copy (a
  // std::string).
  static constexpr std::uintptr_t kOwned = 1;
  void release();

  std::uintptr_t bits_ = 0;
};

// A large document holds a node for every key and value: the fields are
// laid out to keep a node small.
struct Node {
  struct Entry;

  // Scalars: the text. The tag is the explicit or resolved tag in short
  // form ("!!int"); empty means "resolve from the text".
  std::string value;
  Tag tag;
  Children<Node> items;     // sequence items
  Children<Entry> entries;  // mapping entries, in order
  int line = 0;                // 1-based position in the source (reader)
  int column = 0;
  Kind kind = Kind::Scalar;
  Style style = Style::Any;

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
