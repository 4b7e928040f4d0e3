/*
 * Tests the fake server's route table, which matches a method, a path and a JSON body against
 * patterns whose parameters may be typed or may capture the rest of the path, and whose required
 * fields may be nested. A match reports an outcome, the route's name, the captured parameters and,
 * when it fails, either the missing field or the methods allowed for that path. Each case builds a
 * fresh table through the helper, so the case-insensitive flag applies only to that lookup.
 */
#include "support/route_table.hpp"

#include <gtest/gtest.h>

namespace kov::testing {
namespace {

using nlohmann::json;
using Outcome = RouteTable::Outcome;

// Entries are method, pattern, required body fields (dotted names reach into nested objects) and
// the name a match reports; {index:int} accepts only digits and {*spec} takes the remaining
// segments, slashes included.
RouteTable table(bool caseInsensitive = false) {
  return RouteTable({{"GET", "/repos/{owner}/{repo}/pulls/{index:int}.{diffType}", {}, "diff"},
                     {"GET", "/repos/{owner}/{repo}/pulls/{index:int}", {}, "get"},
                     {"PATCH", "/repos/{owner}/{repo}/pulls/{index:int}", {}, "edit"},
                     {"POST", "/repos/{owner}/{repo}/pulls/{index:int}/merge", {"Do"}, "merge"},
                     {"POST", "/repositories/{ws}/{repo}/pullrequests", {"title", "source.branch.name"}, "create"},
                     {"GET", "/repositories/{ws}/{repo}/diff/{*spec}", {}, "rawdiff"}},
                    caseInsensitive);
}

TEST(RouteTableTest, MatchesPathMethodAndBody) {
  struct Case {
    std::string what, method, path;
    json body;
    bool caseInsensitive;
    Outcome want;
    std::string name, param, value;
  };
  // Satisfies the create route's nested requirement, since "source.branch.name" resolves to "fix".
  json pr = {{"title", "T"}, {"source", {{"branch", {{"name", "fix"}}}}}};
  std::vector<Case> cases = {
      {"plain route", "GET", "/repos/o/r/pulls/12", nullptr, false, Outcome::Ok, "get", "index", "12"},
      {"text in a segment", "GET", "/repos/o/r/pulls/12.diff", nullptr, false, Outcome::Ok, "diff", "diffType", "diff"},
      {"int parameter refuses text", "GET", "/repos/o/r/pulls/abc", nullptr, false, Outcome::UnknownPath, "", "", ""},
      {"encoded segment is decoded", "GET", "/repos/my%20org/r/pulls/1", nullptr, false, Outcome::Ok, "get", "owner",
       "my org"},
      {"known path, other method", "DELETE", "/repos/o/r/pulls/1", nullptr, false, Outcome::WrongMethod, "", "", ""},
      {"unknown path", "GET", "/repos/o/r/nothing", nullptr, false, Outcome::UnknownPath, "", "", ""},
      {"required field present",
       "POST",
       "/repos/o/r/pulls/1/merge",
       {{"Do", "merge"}},
       false,
       Outcome::Ok,
       "merge",
       "",
       ""},
      {"required field in another case",
       "POST",
       "/repos/o/r/pulls/1/merge",
       {{"do", "merge"}},
       false,
       Outcome::MissingField,
       "merge",
       "",
       ""},
      {"Go decoding ignores case",
       "POST",
       "/repos/o/r/pulls/1/merge",
       {{"do", "merge"}},
       true,
       Outcome::Ok,
       "merge",
       "",
       ""},
      {"required field empty",
       "POST",
       "/repos/o/r/pulls/1/merge",
       {{"Do", ""}},
       true,
       Outcome::MissingField,
       "merge",
       "",
       ""},
      {"no body at all", "POST", "/repos/o/r/pulls/1/merge", nullptr, true, Outcome::MissingField, "merge", "", ""},
      {"nested required field", "POST", "/repositories/w/r/pullrequests", pr, false, Outcome::Ok, "create", "ws", "w"},
      {"nested field missing",
       "POST",
       "/repositories/w/r/pullrequests",
       {{"title", "T"}, {"source", json::object()}},
       false,
       Outcome::MissingField,
       "create",
       "",
       ""},
      {"rest of the path", "GET", "/repositories/w/r/diff/w/r:abc%0Ddef", nullptr, false, Outcome::Ok, "rawdiff",
       "spec", "w/r:abc\rdef"},
  };
  // A case with an empty param checks only the outcome and name, so the failing cases still show
  // that MissingField keeps the matched route's name while unknown or wrong-method paths leave it
  // empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = table(c.caseInsensitive).match(c.method, c.path, c.body);
    EXPECT_EQ(m.outcome, c.want);
    EXPECT_EQ(m.name, c.name);
    if (!c.param.empty()) {
      // Captured values arrive percent-decoded, so "%20" becomes a space and "%0D" a carriage
      // return.
      EXPECT_EQ(m.params[c.param], c.value);
    }
  }
}

TEST(RouteTableTest, ReportsTheMissingFieldAndTheAllowedMethods) {
  auto t = table();
  // Only "title" is present, so the nested path is reported whole rather than just its first
  // segment.
  auto m = t.match("POST", "/repositories/w/r/pullrequests", {{"title", "T"}});
  EXPECT_EQ(m.missing, "source.branch.name");
  // PUT matches no route, but the path fits both the GET and PATCH patterns, so both are listed;
  // the ".{diffType}" route is not, because "3" has no dot.
  auto w = t.match("PUT", "/repos/o/r/pulls/3", nullptr);
  EXPECT_EQ(w.allowed, (std::vector<std::string>{"GET", "PATCH"}));
}

}  // namespace
}  // namespace kov::testing
