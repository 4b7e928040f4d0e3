#pragma once
// The routes a fake platform accepts, as its published API description
// lists them: method, path pattern and the body fields a request must carry.
// A fake checks each request against its table before it answers, so that a
// request the real server would refuse (unknown path, wrong method, missing
// required field) fails here too instead of passing silently.
//
//   RouteTable t({{"GET", "/repos/{owner}/{repo}/issues/{index:int}", {}, "issue.get"},
//                 {"POST", "/repos/{owner}/{repo}/issues", {"title"}, "issue.create"}});
//   auto m = t.match("POST", "/repos/o/r/issues", body);
//   if (m.outcome == RouteTable::Outcome::Ok) ... m.name, m.params["owner"] ...
//
// Patterns: "{name}" is one path segment (any text but "/"), "{name:int}"
// one segment of digits, "{*name}" the rest of the path (one or more
// segments). A segment may mix text and parameters ("{index:int}.{diffType}").
// Patterns are matched against the raw (still percent-encoded) path; the
// parameters are handed out decoded. Routes are tried in table order; the
// first that matches path and method wins.
//
// Required fields are dotted paths into the JSON body ("source.branch.name").
// Servers written in Go decode JSON keys without regard to letter case;
// `caseInsensitiveKeys` checks the fields that way.
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace kov::testing {

struct RouteSpec {
  std::string method;
  std::string pattern;
  std::vector<std::string> required;  // dotted body fields
  std::string name;                   // what the fake dispatches on
};

class RouteTable {
 public:
  enum class Outcome { Ok, UnknownPath, WrongMethod, MissingField };
  struct Match {
    Outcome outcome = Outcome::UnknownPath;
    std::string name;
    std::map<std::string, std::string> params;
    std::string missing;               // the first required field absent (MissingField)
    std::vector<std::string> allowed;  // the methods the path allows (WrongMethod)
  };

  explicit RouteTable(std::vector<RouteSpec> routes, bool caseInsensitiveKeys = false);

  // `body` is the parsed JSON body, null when the request has none (then
  // every required field is missing). A field holding an empty text counts
  // as missing, as the servers' validation has it.
  Match match(const std::string& method, const std::string& rawPath, const nlohmann::json& body) const;

  const std::vector<RouteSpec>& routes() const { return specs_; }

  // A body value by key, honouring the table's rule for letter case; null
  // when absent.
  static const nlohmann::json* Field(const nlohmann::json& obj, const std::string& key, bool caseInsensitive);

 private:
  struct Compiled {
    std::regex re;
    std::vector<std::string> names;
  };
  std::vector<RouteSpec> specs_;
  std::vector<Compiled> compiled_;
  bool caseInsensitive_;
};

// Percent-decodes one path segment (a bad escape is left as it is).
std::string DecodeSegment(const std::string& s);

}  // namespace kov::testing
