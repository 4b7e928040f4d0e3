/*
 * Turns each route pattern into an anchored regular expression once, at construction, and keeps
 * the parameter names in the order of their capture groups; `compiled_[k]` always belongs to
 * `specs_[k]`. `match` tries the routes in table order. A route whose path matches under another
 * method only adds that method to `allowed`. The first route that matches path and method has its
 * parameters decoded and its required dotted fields looked up in the body through `Field`.
 */
#include "support/route_table.hpp"

#include <stdexcept>

#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::testing {

namespace {

// Backslash-escapes every regex metacharacter, so literal pattern text such as "." in
// "{index:int}.{diffType}" matches only itself; "/" is not special and passes through.
std::string escapeRegex(const std::string& s) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (char c : s) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string DecodeSegment(const std::string& s) {
  auto d = url::PathUnescape(s);
  return d ? *d : s;
}

RouteTable::RouteTable(std::vector<RouteSpec> routes, bool caseInsensitiveKeys)
    : specs_(std::move(routes)), caseInsensitive_(caseInsensitiveKeys) {
  for (const auto& r : specs_) {
    Compiled c;
    // For example, "/repos/{owner}/issues/{index:int}" becomes
    // "^/repos/([^/]+?)/issues/([0-9]+)$", with names {"owner", "index"}.
    std::string re = "^";
    std::size_t i = 0;
    const std::string& p = r.pattern;
    while (i < p.size()) {
      if (p[i] != '{') {
        auto next = p.find('{', i);
        re += escapeRegex(p.substr(i, next == std::string::npos ? std::string::npos : next - i));
        i = next == std::string::npos ? p.size() : next;
        continue;
      }
      auto close = p.find('}', i);
      if (close == std::string::npos) throw std::invalid_argument("route pattern: unclosed {: " + p);
      std::string param = p.substr(i + 1, close - i - 1);
      // A name starting with '*' captures the rest of the path, slashes included; the '*' is not
      // part of the parameter name.
      if (param.rfind('*', 0) == 0) {
        c.names.push_back(param.substr(1));
        re += "(.+)";
      } else if (auto colon = param.find(':'); colon != std::string::npos) {
        c.names.push_back(param.substr(0, colon));
        // "int" is the only type a parameter may declare; any other type makes the constructor
        // throw.
        if (param.substr(colon + 1) != "int") throw std::invalid_argument("route pattern: unknown type: " + p);
        re += "([0-9]+)";
      } else {
        c.names.push_back(param);
        // A plain parameter never crosses a '/', so it stays within one segment.
        re += "([^/]+?)";
      }
      i = close + 1;
    }
    re += "$";
    c.re = std::regex(re);
    compiled_.push_back(std::move(c));
  }
}

const nlohmann::json* RouteTable::Field(const nlohmann::json& obj, const std::string& key, bool caseInsensitive) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  // The exact key is tried first; a key that is present but holds JSON null counts as absent.
  if (it != obj.end()) return it->is_null() ? nullptr : &*it;
  if (!caseInsensitive) return nullptr;
  // Case-folded fallback: the first key in iteration order that equals `key` without regard to
  // case is returned.
  for (auto kv = obj.begin(); kv != obj.end(); ++kv) {
    if (core::EqualFold(kv.key(), key)) return kv->is_null() ? nullptr : &*kv;
  }
  return nullptr;
}

RouteTable::Match RouteTable::match(const std::string& method, const std::string& rawPath,
                                    const nlohmann::json& body) const {
  Match out;
  for (std::size_t k = 0; k < specs_.size(); ++k) {
    std::smatch g;
    if (!std::regex_match(rawPath, g, compiled_[k].re)) continue;
    // The path fits but the method does not, so the method is recorded and the search goes on; a
    // later route with the same pattern and the right method can still win.
    if (specs_[k].method != method) {
      out.allowed.push_back(specs_[k].method);
      continue;
    }
    out.name = specs_[k].name;
    out.params.clear();
    for (std::size_t n = 0; n < compiled_[k].names.size(); ++n) {
      // Group 0 is the whole path, so parameter n is group n + 1; the value is percent-decoded,
      // and left raw when decoding fails.
      out.params[compiled_[k].names[n]] = DecodeSegment(g[n + 1]);
    }
    out.outcome = Outcome::Ok;
    if (!body.is_null()) {
      for (const auto& field : specs_[k].required) {
        const nlohmann::json* v = &body;
        // Each dotted part descends one level; once a level is missing, `v` stays null for the
        // remaining parts.
        for (const auto& part : core::Split(field, ".")) {
          v = v ? Field(*v, part, caseInsensitive_) : nullptr;
        }
        // Only an empty string counts as blank; an empty array, an empty object, 0 or false pass
        // the check.
        bool blank = v && v->is_string() && v->get<std::string>().empty();
        if (!v || blank) {
          out.outcome = Outcome::MissingField;
          // Only the first missing field, in the order the spec lists them, is reported.
          out.missing = field;
          break;
        }
      }
    } else if (!specs_[k].required.empty()) {
      out.outcome = Outcome::MissingField;
      out.missing = specs_[k].required.front();
    }
    return out;
  }
  // A non-empty `allowed` means some route matched the path under another method.
  out.outcome = out.allowed.empty() ? Outcome::UnknownPath : Outcome::WrongMethod;
  return out;
}

}  // namespace kov::testing
