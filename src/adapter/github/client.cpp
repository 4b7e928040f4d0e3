/*
 * Turns the GitHub API's non-2xx answers into typed errors, sorts failures into worth-retrying or
 * not, waits on a context, and builds the shared REST client's GitHub settings. ClientOptions
 * installs CheckResponse as the client's error decoder. For each non-2xx answer, CheckResponse
 * reads the JSON body's "message" and "errors" and builds an Error, whose text is put together by
 * the two helpers here. isRetryable looks at such errors and at transport errors, first by text
 * and then by type.
 */
#include "adapter/github/client.hpp"

#include <nlohmann/json.hpp>

#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "logger/logger.hpp"

namespace kov::adapter::github {

namespace {

// "<message> <errors>", as much of it as an error's text holds.
std::string answerText(const std::string& message, const std::vector<ErrorItem>& errors) {
  // Items are joined by single spaces inside brackets, so no errors gives "[]" and one error with
  // Field "title" and Code "missing" gives "[{Resource: Field:title Code:missing Message:}]"; the
  // whole line then goes through rest::ErrorBodyExcerpt.
  std::string list = "[";
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const auto& e = errors[i];
    if (i) list += " ";
    list += "{Resource:" + e.Resource + " Field:" + e.Field + " Code:" + e.Code + " Message:" + e.Message + "}";
  }
  list += "]";
  return rest::ErrorBodyExcerpt(message + " " + list);
}

std::string errorText(const std::string& method, const std::string& url, int status, const std::string& answer) {
  // For example "POST repos/o/r/issues: 422 Validation Failed [...]".
  return core::Sprintf("%v %v: %d %v", method, url, status, answer);
}

}  // namespace

// The fourth StatusError argument stays empty only when neither a message nor an error item was
// read, as for a body that is not JSON; the full text always carries the answer part.
Error::Error(std::string method, std::string url, int status, std::string message, std::vector<ErrorItem> errors,
             std::string body)
    : http::StatusError(status, errorText(method, url, status, answerText(message, errors)), std::move(body),
                        message.empty() && errors.empty() ? std::string() : answerText(message, errors)),
      StatusCode(status),
      Message(std::move(message)),
      Errors(std::move(errors)) {}

core::Error CheckResponse(const std::string& method, const std::string& url, const http::Response& resp) {
  // Any 2xx is a success and gives no error; 1xx and 3xx answers become errors like 4xx and 5xx.
  if (resp.status >= 200 && resp.status <= 299) return nullptr;
  std::string message;
  std::vector<ErrorItem> items;
  // Not JSON (a proxy's page, an empty body): the status says enough.
  if (auto j = rest::Parse(resp.body, method + " " + url)) {
    message = rest::Str(*j, "message");
    for (const auto& e : rest::Array(*j, "errors")) {
      // Some answers list errors as bare strings; those fill only Message.
      if (e.is_string()) {
        items.push_back({.Message = e.get<std::string>()});
        continue;
      }
      items.push_back({rest::Str(e, "resource"), rest::Str(e, "field"), rest::Str(e, "code"), rest::Str(e, "message")});
    }
  }
  // The raw body is kept on the error next to the parsed fields.
  return core::MakeError<Error>(method, url, resp.status, std::move(message), std::move(items), resp.body);
}

bool isRetryable(const core::Error& err) {
  if (!err) return false;
  // The text test comes first, so a matching fragment anywhere in the error's text decides before
  // its type or status is looked at.
  std::string text = err.what();
  for (const char* fragment : {"connection refused", "connection reset", "broken pipe", "timeout",
                               "temporarily unavailable", "network is unreachable"}) {
    if (core::Contains(text, fragment)) return true;
  }
  // A request error that matched no fragment counts only when it reports a time-out.
  if (auto re = core::As<http::RequestError>(err)) return re->Timeout();
  // For example 503 and 429 count, 404 and 422 do not.
  if (auto se = core::As<http::StatusError>(err)) return se->Status() >= 500 || se->Status() == 429;
  return false;
}

core::Error sleepFor(const core::Context& ctx, core::Duration d) {
  // A true from WaitFor means the context ended before d passed; otherwise the full wait ran and
  // there is no error.
  if (ctx.WaitFor(d)) return ctx.Err();
  return nullptr;
}

rest::ClientOptions ClientOptions() {
  rest::ClientOptions o;
  o.auth = {.header = "Authorization", .prefix = "Bearer "};
  // Every non-2xx answer of the shared client therefore comes back as a github::Error.
  o.decodeError = &CheckResponse;
  // The next page is taken from the Link header, and per_page is capped at 100.
  o.paging = {.next = rest::NextPage::LinkHeader, .sizeParam = "per_page", .maxPageSize = 100};
  o.headers = {{"Accept", MediaTypeJSON}, {"X-GitHub-Api-Version", APIVersion}};
  return o;
}

}  // namespace kov::adapter::github
