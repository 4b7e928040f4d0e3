#pragma once
// Plain HTTP calls to a fake platform, for the fakes' own tests.
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base64.hpp"
#include "support/fake_server.hpp"

namespace kov::testing {

struct Answer {
  int status = 0;
  std::string body;
  httplib::Headers headers;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// method, target ("/api/v1/user?x=1"), body, headers. A JSON body goes with
// "Content-Type: application/json" unless a content type is given.
inline Answer Call(FakeServer& srv, const std::string& method, const std::string& target, const std::string& body = "",
                   httplib::Headers headers = {}, bool followRedirects = false) {
  httplib::Client cli("127.0.0.1", srv.port());
  cli.set_follow_location(followRedirects);
  cli.set_url_encode(false);  // targets are sent exactly as written
  std::string type = "application/json";
  for (const auto& [k, v] : headers) {
    if (k == "Content-Type") type = v;
  }
  headers.erase("Content-Type");
  auto send = [&]() -> httplib::Result {
    if (method == "DELETE") return cli.Delete(target, headers, body, type);
    if (method == "POST") return cli.Post(target, headers, body, type);
    if (method == "PUT") return cli.Put(target, headers, body, type);
    if (method == "PATCH") return cli.Patch(target, headers, body, type);
    return cli.Get(target, headers);
  };
  auto r = send();
  if (!r) return {};
  return {r->status, r->body, r->headers};
}

inline httplib::Headers Auth(const std::string& value) { return {{"Authorization", value}}; }
inline httplib::Headers Basic(const std::string& user, const std::string& password) {
  return Auth("Basic " + core::Base64Encode(user + ":" + password));
}

}  // namespace kov::testing
