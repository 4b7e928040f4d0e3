/*
 * Gives each node a one-word tag and builds and queries nodes. A Tag's word is zero for no tag,
 * the address of an element of kSharedTags for a core-schema tag, or the address of a heap
 * std::string with the lowest bit set. Copying duplicates only the heap string, moving hands the
 * word over and zeroes the source, and release frees only a marked string. The Node helpers set
 * value, tag and style together, and get finds mapping entries by a linear scan.
 */
#include "yaml/node.hpp"

#include "yaml/resolve.hpp"

namespace kov::yaml {

namespace {

// The tags most nodes carry, shared by every node that has one of them.
constexpr std::string_view kSharedTags[] = {StrTag,  IntTag,       FloatTag,  BoolTag, NullTag,
                                            TimestampTag, BinaryTag, MapTag, SeqTag};

// Clears the owned mark to recover the heap string's address; only meaningful when that bit is
// set.
std::string* ownedText(std::uintptr_t bits) { return reinterpret_cast<std::string*>(bits & ~std::uintptr_t(1)); }

}  // namespace

// The owned mark relies on both pointee types having an address whose lowest bit is always zero.
static_assert(alignof(std::string) > 1 && alignof(std::string_view) > 1,
              "the owned mark needs the lowest address bit");

Tag::Tag(std::string_view text) {
  // Empty text leaves the word zero, so an empty tag and no tag are the same thing.
  if (text.empty()) return;
  for (const auto& shared : kSharedTags) {
    if (shared == text) {
      bits_ = reinterpret_cast<std::uintptr_t>(&shared);
      return;
    }
  }
  // Text outside the shared set, such as "!custom", gets its own heap copy, marked as owned.
  bits_ = reinterpret_cast<std::uintptr_t>(new std::string(text)) | kOwned;
}

Tag::Tag(const Tag& other) : bits_(other.bits_) {
  if (bits_ & kOwned) bits_ = reinterpret_cast<std::uintptr_t>(new std::string(*ownedText(bits_))) | kOwned;
}

Tag& Tag::operator=(const Tag& other) {
  // The copy is made before this tag's text is released, so a failed allocation leaves this tag
  // unchanged.
  if (this != &other) *this = Tag(other);
  return *this;
}

Tag& Tag::operator=(Tag&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = other.bits_;
    // Zeroing the source keeps its destructor from freeing the string this tag now owns.
    other.bits_ = 0;
  }
  return *this;
}

void Tag::release() {
  if (bits_ & kOwned) delete ownedText(bits_);
  bits_ = 0;
}

Node Node::Str(std::string s) {
  Node n;
  n.value = std::move(s);
  n.tag = StrTag;
  return n;
}

Node Node::Int(std::int64_t v) {
  Node n;
  n.value = std::to_string(v);
  n.tag = IntTag;
  n.style = Style::Plain;
  return n;
}

Node Node::Bool(bool v) {
  Node n;
  n.value = v ? "true" : "false";
  n.tag = BoolTag;
  n.style = Style::Plain;
  return n;
}

Node Node::Null() {
  Node n;
  n.value = "null";
  n.tag = NullTag;
  n.style = Style::Plain;
  return n;
}

// No tag is set, so the text is resolved later, as for any untagged scalar.
Node Node::Plain(std::string text) {
  Node n;
  n.value = std::move(text);
  n.style = Style::Plain;
  return n;
}

Node Node::Seq() {
  Node n;
  n.kind = Kind::Sequence;
  n.tag = SeqTag;
  return n;
}

Node Node::Map() {
  Node n;
  n.kind = Kind::Mapping;
  n.tag = MapTag;
  return n;
}

bool Node::isNull() const {
  if (kind != Kind::Scalar) return false;
  // An explicit tag decides. Untagged text resolves only when it is Plain or Any, so a quoted "~"
  // is never null, while Plain("~") or an empty Any value is.
  if (!tag.empty()) return tag == NullTag;
  return (style == Style::Plain || style == Style::Any) && ResolvePlain(value) == NullTag;
}

Node& Node::add(std::string key, Node v) {
  // Duplicate keys are not checked, so get returns the first of them.
  entries.push_back(Entry{Str(std::move(key)), std::move(v)});
  return entries.back().value;
}

const Node* Node::get(std::string_view key) const {
  for (const auto& e : entries) {
    // Keys that are sequences or mappings never match.
    if (e.key.kind == Kind::Scalar && e.key.value == key) return &e.value;
  }
  return nullptr;
}

Node* Node::get(std::string_view key) {
  for (auto& e : entries) {
    if (e.key.kind == Kind::Scalar && e.key.value == key) return &e.value;
  }
  return nullptr;
}

Node& Node::push(Node item) {
  items.push_back(std::move(item));
  return items.back();
}

}  // namespace kov::yaml
