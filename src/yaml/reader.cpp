#include "yaml/reader.hpp"

#include <yaml.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/gofmt.hpp"
#include "yaml/resolve.hpp"

namespace kov::yaml {

namespace {

std::string shortTag(const char* tag) {
  if (!tag) return {};
  std::string t(tag);
  static const std::string prefix = "tag:yaml.org,2002:";
  if (t.rfind(prefix, 0) == 0) return "!!" + t.substr(prefix.size());
  return t;
}

// How deep collections may nest. The program's files nest a few levels;
// the bound keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 1000;

// Aliases copy their anchored nodes: a few hundred bytes of nested aliases
// can stand for millions of nodes. Copies are allowed up to a floor plus a
// multiple of the nodes the text itself holds.
constexpr std::size_t kCopyFloor = 100000;
constexpr std::size_t kCopyRatio = 10;

std::size_t countNodes(const Node& n) {
  std::size_t c = 1;
  for (const auto& i : n.items) c += countNodes(i);
  for (const auto& e : n.entries) c += countNodes(e.key) + countNodes(e.value);
  return c;
}

// How many children each collection of the text has, in the order the
// collections start: a first, light pass over the events, so that the tree
// gives each collection its exact room at once. Grown one child at a time,
// a large mapping would hold its old and its new storage together, and
// leave room unused; a tree of a hundred thousand keys took half again as
// much memory that way. The pass stops where the text fails or nests too
// deep; the collections after that point are grown as they are read.
std::vector<std::uint32_t> countChildren(std::string_view text) {
  std::vector<std::uint32_t> counts;
  std::vector<std::size_t> open;  // the collections being read, innermost last
  yaml_parser_t p{};
  yaml_parser_initialize(&p);
  yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_parser_set_encoding(&p, YAML_UTF8_ENCODING);
  bool more = true;
  while (more) {
    yaml_event_t ev;
    if (!yaml_parser_parse(&p, &ev)) break;
    switch (ev.type) {
      case YAML_SCALAR_EVENT:
      case YAML_ALIAS_EVENT:
        if (!open.empty()) counts[open.back()]++;
        break;
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        if (!open.empty()) counts[open.back()]++;
        if (open.size() >= std::size_t(kMaxDepth)) {
          more = false;
          break;
        }
        open.push_back(counts.size());
        counts.push_back(0);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        if (!open.empty()) open.pop_back();
        break;
      case YAML_DOCUMENT_END_EVENT:  // only the first document is read
      case YAML_STREAM_END_EVENT:
        more = false;
        break;
      default:
        break;
    }
    yaml_event_delete(&ev);
  }
  yaml_parser_delete(&p);
  return counts;
}

struct Parser {
  struct Anchored {
    Node node;
    std::size_t size = 0;
  };

  yaml_parser_t p{};
  std::vector<std::uint32_t> counts;  // countChildren's answer
  std::size_t collections = 0;        // collections started so far
  std::map<std::string, Anchored> anchors;
  int depth = 0;
  std::size_t parsed = 0;  // nodes read from the text
  std::size_t copied = 0;  // nodes copied for anchors and aliases

  Parser() { yaml_parser_initialize(&p); }
  ~Parser() { yaml_parser_delete(&p); }

  core::Error fail() {
    std::size_t line = 0;
    bool scanner = p.error == YAML_SCANNER_ERROR;
    if (p.context_mark.line != 0) {
      line = p.context_mark.line + (scanner ? 1 : 0);
    } else if (p.problem_mark.line != 0) {
      line = p.problem_mark.line + (scanner ? 1 : 0);
    }
    std::string where = line ? "line " + std::to_string(line) + ": " : "";
    std::string msg = p.problem ? p.problem : "unknown problem parsing YAML content";
    return core::NewError("yaml: " + where + msg);
  }

  bool next(yaml_event_t& ev) { return yaml_parser_parse(&p, &ev) != 0; }

  // The children the next collection to start has, when the first pass
  // counted them.
  std::size_t expectedChildren() {
    std::size_t at = collections++;
    return at < counts.size() ? counts[at] : 0;
  }

  // Counts a copy of size nodes; false once copies outgrow the budget.
  bool copy(std::size_t size) {
    copied += size;
    return copied <= kCopyFloor + kCopyRatio * parsed;
  }

  core::Error excessiveAliasing() { return core::NewError("yaml: document contains excessive aliasing"); }

  core::Error tooDeep(int line) {
    return core::Errorf("yaml: line %d: exceeded max depth of %d", line, kMaxDepth);
  }

  // Keeps n under its anchor name.
  core::Error remember(const std::string& name, const Node& n) {
    std::size_t size = countNodes(n);
    if (!copy(size)) return excessiveAliasing();
    anchors[name] = Anchored{n, size};
    return {};
  }

  // Parses the node whose first event is ev (already taken).
  core::Result<Node> node(yaml_event_t& ev) {
    Node n;
    n.line = int(ev.start_mark.line) + 1;
    n.column = int(ev.start_mark.column) + 1;
    parsed++;
    const char* anchor = nullptr;
    switch (ev.type) {
      case YAML_ALIAS_EVENT: {
        std::string name(reinterpret_cast<const char*>(ev.data.alias.anchor));
        auto it = anchors.find(name);
        if (it == anchors.end()) return core::NewError("yaml: unknown anchor '" + name + "' referenced");
        if (!copy(it->second.size)) return excessiveAliasing();
        return it->second.node;
      }
      case YAML_SCALAR_EVENT: {
        auto& s = ev.data.scalar;
        anchor = reinterpret_cast<const char*>(s.anchor);
        n.kind = Kind::Scalar;
        n.value.assign(reinterpret_cast<const char*>(s.value), s.length);
        switch (s.style) {
          case YAML_SINGLE_QUOTED_SCALAR_STYLE: n.style = Style::SingleQuoted; break;
          case YAML_DOUBLE_QUOTED_SCALAR_STYLE: n.style = Style::DoubleQuoted; break;
          case YAML_LITERAL_SCALAR_STYLE: n.style = Style::Literal; break;
          case YAML_FOLDED_SCALAR_STYLE: n.style = Style::Folded; break;
          default: n.style = Style::Plain; break;
        }
        std::string tag = shortTag(reinterpret_cast<const char*>(s.tag));
        if (!tag.empty() && tag != "!") {
          n.tag = tag;
        } else if (n.style == Style::Plain && tag.empty()) {
          n.tag = ResolvePlain(n.value);
        } else {
          n.tag = StrTag;
        }
        break;
      }
      case YAML_SEQUENCE_START_EVENT: {
        anchor = reinterpret_cast<const char*>(ev.data.sequence_start.anchor);
        n.kind = Kind::Sequence;
        n.tag = SeqTag;
        std::string anchorName = anchor ? anchor : "";
        if (depth >= kMaxDepth) return tooDeep(n.line);
        depth++;
        n.items.reserve(expectedChildren());
        for (;;) {
          yaml_event_t child;
          if (!next(child)) return fail();
          if (child.type == YAML_SEQUENCE_END_EVENT) {
            yaml_event_delete(&child);
            break;
          }
          auto item = node(child);
          yaml_event_delete(&child);
          if (!item) return item.err();
          n.items.push_back(std::move(*item));
        }
        depth--;
        if (!anchorName.empty()) {
          if (auto err = remember(anchorName, n)) return err;
        }
        return n;
      }
      case YAML_MAPPING_START_EVENT: {
        anchor = reinterpret_cast<const char*>(ev.data.mapping_start.anchor);
        n.kind = Kind::Mapping;
        n.tag = MapTag;
        std::string anchorName = anchor ? anchor : "";
        if (depth >= kMaxDepth) return tooDeep(n.line);
        depth++;
        n.entries.reserve(expectedChildren() / 2);
        for (;;) {
          yaml_event_t kev;
          if (!next(kev)) return fail();
          if (kev.type == YAML_MAPPING_END_EVENT) {
            yaml_event_delete(&kev);
            break;
          }
          auto key = node(kev);
          yaml_event_delete(&kev);
          if (!key) return key.err();
          yaml_event_t vev;
          if (!next(vev)) return fail();
          auto value = node(vev);
          yaml_event_delete(&vev);
          if (!value) return value.err();
          n.entries.push_back(Node::Entry{std::move(*key), std::move(*value)});
        }
        depth--;
        if (!anchorName.empty()) {
          if (auto err = remember(anchorName, n)) return err;
        }
        return n;
      }
      default:
        return core::Errorf("yaml: unexpected event %d", int(ev.type));
    }
    if (anchor) {
      if (auto err = remember(anchor, n)) return err;
    }
    return n;
  }
};

}  // namespace

core::Result<Node> Parse(std::string_view text) {
  Parser ps;
  ps.counts = countChildren(text);
  yaml_parser_set_input_string(&ps.p, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  yaml_parser_set_encoding(&ps.p, YAML_UTF8_ENCODING);
  Node empty = Node::Null();
  empty.value.clear();
  for (;;) {
    yaml_event_t ev;
    if (!ps.next(ev)) return ps.fail();
    yaml_event_type_t type = ev.type;
    if (type == YAML_STREAM_END_EVENT) {
      yaml_event_delete(&ev);
      return empty;
    }
    if (type == YAML_STREAM_START_EVENT || type == YAML_DOCUMENT_START_EVENT || type == YAML_DOCUMENT_END_EVENT) {
      yaml_event_delete(&ev);
      continue;
    }
    auto root = ps.node(ev);
    yaml_event_delete(&ev);
    if (!root) return root.err();
    // Only the first document counts, but the rest of it must parse.
    yaml_event_t end;
    if (!ps.next(end)) return ps.fail();
    yaml_event_delete(&end);
    return root;
  }
}

}  // namespace kov::yaml
