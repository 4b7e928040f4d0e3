/*
 * Reads the paging data of REST listings and tells items already read. ParseLinkHeader, ParsePage
 * and PageOf turn a Link header, a header value or a URL's "page" parameter into a URL by relation
 * or a page number, with 0 for anything unreadable. AppendPage parses one page's body and appends
 * its array items until the limit is reached. HashJSON walks a value with its own stack and feeds
 * tagged bytes into FNV-1a before a final mix. ReadItems keeps those hashes in a linear-probing
 * table that it doubles before it grows past half full.
 */
#include "adapter/rest/paging.hpp"

#include <bit>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::adapter::rest {

std::map<std::string, std::string> ParseLinkHeader(std::string_view value) {
  std::map<std::string, std::string> out;
  // Each comma-separated part is one link; its first ";" segment must be the bracketed URL, or the
  // part is skipped.
  for (const auto& part : core::Split(value, ",")) {
    auto segs = core::Split(part, ";");
    std::string target(core::TrimSpace(segs[0]));
    if (target.size() < 2 || target.front() != '<' || target.back() != '>') continue;
    target = target.substr(1, target.size() - 2);
    for (std::size_t i = 1; i < segs.size(); ++i) {
      std::string p(core::TrimSpace(segs[i]));
      // Only "rel=" parameters count. A quoted value loses its quotes, so `rel="next"` and
      // `rel=next` both give "next".
      if (p.rfind("rel=", 0) != 0) continue;
      std::string rel = p.substr(4);
      if (rel.size() >= 2 && rel.front() == '"' && rel.back() == '"') rel = rel.substr(1, rel.size() - 2);
      // One link may serve several relations: rel="next last".
      for (const auto& r : core::Fields(rel)) out.emplace(r, target);
    }
  }
  return out;
}

std::int64_t ParsePage(std::string_view value) {
  std::string s(core::TrimSpace(value));
  if (s.empty()) return 0;
  char* end = nullptr;
  long long n = std::strtoll(s.c_str(), &end, 10);
  // The whole trimmed text must be digits that give a number above 0. "12abc", "-3" and "0" all
  // give 0, and " 7 " gives 7.
  if (end == s.c_str() || *end != '\0' || n <= 0) return 0;
  return n;
}

std::int64_t PageOf(const std::string& rawURL) {
  auto u = url::Parse(rawURL);
  // A URL or query that does not parse reads as having no page, like a missing parameter.
  if (!u) return 0;
  auto q = url::ParseQuery(u->RawQuery);
  if (!q) return 0;
  return ParsePage(q->Get("page"));
}

core::Error AppendPage(const std::string& body, const std::string& path, std::vector<Json>& out, std::int64_t limit) {
  // Parse's error already reads "decoding the answer of GET <path>: ...", so it is returned
  // unchanged.
  auto items = Parse(body, "GET " + path);
  if (!items) return items.err();
  if (!items->is_array()) return core::Errorf("decoding the answer of GET %s: not a list", path);
  for (auto& item : *items) {
    // The check comes before each push, so out never grows past limit. Items beyond it on this
    // page are dropped.
    if (LimitReached(out.size(), limit)) break;
    out.push_back(std::move(item));
  }
  // A null error means the page was read.
  return nullptr;
}

namespace {

// FNV-1a over the value's parts, each behind a tag byte for its kind and
// strings behind their length, so that no two different values feed the
// same bytes.
class Hasher {
 public:
  // The value and everything in it, in order: the levels are kept on a
  // stack of their own, never the call stack.
  void value(const Json& root) {
    struct Level {
      Json::const_iterator next, end;
      bool object;
    };
    std::vector<Level> levels;
    const Json* j = &root;
    // Each turn hashes the value j. A container only adds its tag and size here, and its children
    // come in later turns. For [1,{"a":2}] the bytes are '[' 2, 'i' 1, '{' 1, the key "a", then
    // 'i' 2.
    for (;;) {
      if (j->is_array() || j->is_object()) {
        tag(j->is_array() ? '[' : '{'), word(j->size());
        levels.push_back({j->cbegin(), j->cend(), j->is_object()});
      } else {
        scalar(*j);
      }
      while (!levels.empty() && levels.back().next == levels.back().end) levels.pop_back();
      if (levels.empty()) return;
      Level& l = levels.back();
      // An object's member: its key, then its value.
      if (l.object) text(l.next.key());
      j = &*l.next;
      ++l.next;
    }
  }
  // The sum, mixed so that every bit of it depends on every byte.
  std::uint64_t sum() const {
    // A fixed add and two xor-shift-multiply rounds spread each bit of the FNV state over the
    // whole result.
    std::uint64_t z = h_ + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

 private:
  // A value that holds no other.
  void scalar(const Json& j) {
    switch (j.type()) {
      case Json::value_t::null: tag('n'); break;
      case Json::value_t::discarded: tag('x'); break;
      case Json::value_t::boolean: tag(j.get<bool>() ? 't' : 'f'); break;
      // The tags keep kinds apart: the same number held as a signed integer, an unsigned one or a
      // double hashes three ways. The bit_cast also tells 0.0 from -0.0.
      case Json::value_t::number_integer: tag('i'), word(static_cast<std::uint64_t>(j.get<std::int64_t>())); break;
      case Json::value_t::number_unsigned: tag('u'), word(j.get<std::uint64_t>()); break;
      case Json::value_t::number_float: tag('d'), word(std::bit_cast<std::uint64_t>(j.get<double>())); break;
      case Json::value_t::string: tag('s'), text(j.get_ref<const std::string&>()); break;
      case Json::value_t::binary: {
        tag('b');
        const auto& bytes = j.get_binary();
        text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        break;
      }
      case Json::value_t::array:
      case Json::value_t::object:
        break;  // value() walks them
    }
  }
  void byte(unsigned char b) {
    h_ ^= b;
    h_ *= 0x100000001B3ULL;
  }
  void tag(char c) { byte(static_cast<unsigned char>(c)); }
  void word(std::uint64_t w) {
    for (int i = 0; i < 8; ++i) byte(static_cast<unsigned char>(w >> (8 * i)));
  }
  void text(std::string_view s) {
    // The length prefix keeps "ab","c" apart from "a","bc".
    word(s.size());
    for (char c : s) byte(static_cast<unsigned char>(c));
  }
  std::uint64_t h_ = 0xCBF29CE484222325ULL;
};

}  // namespace

std::uint64_t HashJSON(const Json& value) {
  Hasher h;
  h.value(value);
  return h.sum();
}

bool ReadItems::Add(const Json& item) {
  std::uint64_t h = HashJSON(item);
  // A value that hashes to 0 is stored as 1, so it counts as already read once a value hashing to
  // 1 has been.
  if (h == 0) h = 1;  // 0 marks a free slot
  // Growing before the insert keeps the table at most half full, so the probe below always reaches
  // a free slot. With 64 slots, the 33rd item gives 66 > 64 and the table grows to 128.
  if (2 * (count_ + 1) > slots_.size()) grow();
  // The slot count starts at 64 and only doubles, so it is always a power of two and the mask
  // works.
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    // Items are told apart only by their hash, so equal hashes count as the same item.
    if (slots_[i] == h) return false;
    if (slots_[i] == 0) {
      slots_[i] = h;
      ++count_;
      return true;
    }
  }
}

void ReadItems::grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  // The old hashes are all distinct, so they are reinserted without comparing, each in the first
  // free slot from its home index.
  for (std::uint64_t h : old) {
    if (h == 0) continue;
    std::size_t i = h & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = h;
  }
}

}  // namespace kov::adapter::rest
