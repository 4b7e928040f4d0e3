#pragma once
// Paging conventions of the REST APIs: the "Link" header (GitHub, and GitLab
// besides its X-Next-Page header), the page size that serves a limit, and
// the items a listing has read.
#include <cstddef>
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

// A 64-bit hash of a JSON value (spacing and the order of an object's
// members aside): equal values hash alike, different ones almost never.
std::uint64_t HashJSON(const Json& value);

// The items a listing has read, by identity: a server that answers page
// after page with items already read is noticed, however it numbers its
// pages. Each item is kept as its HashJSON in an open-addressing table at
// most half full: 16 to 32 bytes an item, 16 MiB for a million.
class ReadItems {
 public:
  // Whether item was not read before; from now on it has been.
  bool Add(const Json& item);
  std::size_t Size() const { return count_; }

 private:
  void grow();
  std::vector<std::uint64_t> slots_;  // 0: free
  std::size_t count_ = 0;
};

}  // namespace kov::adapter::rest
