#include "adapter/rest/paging.hpp"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::adapter::rest {

std::map<std::string, std::string> ParseLinkHeader(std::string_view value) {
  std::map<std::string, std::string> out;
  for (const auto& part : core::Split(value, ",")) {
    auto segs = core::Split(part, ";");
    std::string target(core::TrimSpace(segs[0]));
    if (target.size() < 2 || target.front() != '<' || target.back() != '>') continue;
    target = target.substr(1, target.size() - 2);
    for (std::size_t i = 1; i < segs.size(); ++i) {
      std::string p(core::TrimSpace(segs[i]));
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
  if (end == s.c_str() || *end != '\0' || n <= 0) return 0;
  return n;
}

std::int64_t PageOf(const std::string& rawURL) {
  auto u = url::Parse(rawURL);
  if (!u) return 0;
  auto q = url::ParseQuery(u->RawQuery);
  if (!q) return 0;
  return ParsePage(q->Get("page"));
}

core::Error AppendPage(const std::string& body, const std::string& path, std::vector<Json>& out, std::int64_t limit) {
  auto items = Parse(body, "GET " + path);
  if (!items) return items.err();
  if (!items->is_array()) return core::Errorf("decoding the answer of GET %s: not a list", path);
  for (auto& item : *items) {
    if (LimitReached(out.size(), limit)) break;
    out.push_back(std::move(item));
  }
  return nullptr;
}

}  // namespace kov::adapter::rest
