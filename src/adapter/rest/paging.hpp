#pragma once
// Paging conventions of the REST APIs: the "Link" header (GitHub, and GitLab
// besides its X-Next-Page header) and the page size that serves a limit.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "adapter/rest/json.hpp"
#include "core/error.hpp"

namespace kov::adapter::rest {

// The largest page both GitHub and GitLab hand out.
inline constexpr std::int64_t MaxPageSize = 100;

// The URLs of a Link header by relation:
//   <https://x/y?page=2>; rel="next", <https://x/y?page=5>; rel="last"
// gives {"next": "https://x/y?page=2", "last": "https://x/y?page=5"}.
std::map<std::string, std::string> ParseLinkHeader(std::string_view value);

// The "page" query parameter of a URL; 0 when it has none or it is no
// positive number.
std::int64_t PageOf(const std::string& url);

// A page number from a header value such as X-Next-Page; 0 when empty or
// no positive number.
std::int64_t ParsePage(std::string_view value);

// The page size to ask for when at most limit items are wanted from an API
// whose largest page is `largest` (0: the API's default, sent as no page
// size at all).
inline std::int64_t PageSizeFor(std::int64_t limit, std::int64_t largest = MaxPageSize) {
  return limit > largest ? largest : limit;
}

// Whether a listing capped at limit items (0: no cap) has read them all.
inline bool LimitReached(std::size_t have, std::int64_t limit) {
  return limit > 0 && static_cast<std::int64_t>(have) >= limit;
}

// Appends the items of one page of a listing, the answer body of GET path,
// to out until it holds limit items (0: no cap). An answer that is no JSON
// array fails with "decoding the answer of GET <path>: not a list".
core::Error AppendPage(const std::string& body, const std::string& path, std::vector<Json>& out, std::int64_t limit);

}  // namespace kov::adapter::rest
