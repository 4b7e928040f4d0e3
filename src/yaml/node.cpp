#include "yaml/node.hpp"

#include "yaml/resolve.hpp"

namespace kov::yaml {

Node Node::Str(std::string s) {
  Node n;
  n.value = std::move(s);
  n.tag = std::string(StrTag);
  return n;
}

Node Node::Int(std::int64_t v) {
  Node n;
  n.value = std::to_string(v);
  n.tag = std::string(IntTag);
  n.style = Style::Plain;
  return n;
}

Node Node::Bool(bool v) {
  Node n;
  n.value = v ? "true" : "false";
  n.tag = std::string(BoolTag);
  n.style = Style::Plain;
  return n;
}

Node Node::Null() {
  Node n;
  n.value = "null";
  n.tag = std::string(NullTag);
  n.style = Style::Plain;
  return n;
}

Node Node::Plain(std::string text) {
  Node n;
  n.value = std::move(text);
  n.style = Style::Plain;
  return n;
}

Node Node::Seq() {
  Node n;
  n.kind = Kind::Sequence;
  n.tag = std::string(SeqTag);
  return n;
}

Node Node::Map() {
  Node n;
  n.kind = Kind::Mapping;
  n.tag = std::string(MapTag);
  return n;
}

bool Node::isNull() const {
  if (kind != Kind::Scalar) return false;
  if (!tag.empty()) return tag == NullTag;
  return (style == Style::Plain || style == Style::Any) && ResolvePlain(value) == NullTag;
}

Node& Node::add(std::string key, Node v) {
  entries.push_back(Entry{Str(std::move(key)), std::move(v)});
  return entries.back().value;
}

const Node* Node::get(std::string_view key) const {
  for (const auto& e : entries) {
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
