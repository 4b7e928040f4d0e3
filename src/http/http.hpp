#pragma once
// HTTP requests over libcurl (opened when the first request is sent), behind
// a replaceable client.
//
// A request carries its method, headers, body, an optional time-out and the
// caller's Context (its deadline and cancellation end the exchange; a
// cancellation is seen within a tenth of a second). Every exchange also has
// a connect time-out and a stall time-out (no byte for a while), and a body
// kept in memory is bounded (counted after decompression): a server that
// never answers, trickles nothing or sends without end cannot hold the
// program or fill its memory.
// Redirects are followed here, not by curl, so that credential headers are
// only ever sent to the scheme, host and port they were given for. A header
// holding a control character (CR, LF, ...) is never sent. Any status is an
// answer; StatusError is the error kind callers make of an answer they
// reject, and it keeps the status.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::http {

// Header fields in order; names compare without regard to case.
class Headers {
 public:
  struct Field {
    std::string name;
    std::string value;
  };

  void Add(std::string name, std::string value);
  // Replaces every field of that name.
  void Set(const std::string& name, std::string value);
  void Del(std::string_view name);
  // The first value of name; empty when absent.
  std::string Get(std::string_view name) const;
  std::vector<std::string> Values(std::string_view name) const;
  bool Has(std::string_view name) const;
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }
  std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
  std::vector<Field>::const_iterator end() const { return fields_.end(); }

 private:
  std::vector<Field> fields_;
};

// The largest body an answer may have when it is kept in memory (JSON
// pages, error texts, diffs): far above any real page, far below the
// machine's memory.
inline constexpr std::size_t DefaultAnswerLimit = std::size_t{32} << 20;

// The time-outs of a request that sets none of its own: reaching the server
// (name, connection and TLS), and a transfer during which nothing arrives.
// Tests shorten them.
inline core::Duration DefaultConnectTimeout = core::Second * 30;
inline core::Duration DefaultStallTimeout = core::Second * 60;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;
  // Time limit of the whole exchange, redirects included; zero means only
  // the context's deadline.
  core::Duration timeout{};
  bool followRedirects = true;
  int maxRedirects = 10;
  // Header names that carry credentials besides Authorization,
  // Proxy-Authorization, Cookie and PRIVATE-TOKEN; all of them are dropped
  // when a redirect leads to another scheme, host or port.
  std::vector<std::string> credentialHeaders;
  // Keep at most this many bytes of the body (the rest is not read).
  std::optional<std::size_t> maxBodyBytes;
  // A body kept in memory that grows past this many bytes (after
  // decompression) fails the exchange with AnswerTooLarge; 0: unbounded.
  // Bodies handed to bodySink are not counted.
  std::size_t answerLimit = DefaultAnswerLimit;
  // Unset: DefaultConnectTimeout and DefaultStallTimeout.
  std::optional<core::Duration> connectTimeout;
  std::optional<core::Duration> stallTimeout;
  // When set, the body of a 2xx answer is handed to it piece by piece as it
  // arrives instead of being kept in the response (a download written to
  // disk in flat memory); returning false stops the transfer with an
  // error. Bodies of other answers are kept as usual.
  std::function<bool(std::string_view)> bodySink;
};

struct Response {
  int status = 0;
  std::string statusText;  // "404 Not Found"
  Headers headers;
  std::string body;
  std::string url;  // the URL that gave this answer (after redirects)
};

// A failed exchange (no answer): `Get "https://host/path": <cause>`, the
// URL without its password. Deadlines and cancellation keep the context's
// error as the cause.
class RequestError : public core::ErrorDetail {
 public:
  RequestError(std::string method, std::string url, core::Error cause)
      : method_(std::move(method)), url_(std::move(url)), cause_(std::move(cause)) {}
  std::string Error() const override;
  core::Error Unwrap() const override { return cause_; }
  const std::string& Method() const { return method_; }
  const std::string& Url() const { return url_; }
  bool Timeout() const;

 private:
  std::string method_, url_;
  core::Error cause_;
};

// An answer body past the request's answerLimit: "answer body larger than
// the limit of 32 MiB", or "answer body of 1073741824 bytes is larger than
// the limit of 32 MiB" when the server announced its size.
class AnswerTooLarge : public core::ErrorDetail {
 public:
  AnswerTooLarge(std::size_t limit, std::optional<std::size_t> announced) : limit_(limit), announced_(announced) {}
  std::string Error() const override;
  std::size_t Limit() const { return limit_; }

 private:
  std::size_t limit_;
  std::optional<std::size_t> announced_;
};

// An answer the caller rejects, with its status. The text is the caller's;
// answerText is the end of it that the server's answer said (its error
// message, or the body itself), empty when the text says nothing of it.
class StatusError : public core::ErrorDetail {
 public:
  StatusError(int status, std::string message, std::string body = {}, std::string answerText = {})
      : status_(status), message_(std::move(message)), body_(std::move(body)), answerText_(std::move(answerText)) {}
  std::string Error() const override { return message_; }
  int Status() const { return status_; }
  const std::string& Body() const { return body_; }
  const std::string& AnswerText() const { return answerText_; }

 private:
  int status_;
  std::string message_;
  std::string body_;
  std::string answerText_;
};

// The status of the first StatusError in err's chain; 0 when there is none.
int StatusOf(const core::Error& err);

// err's text without what servers said in it: each StatusError of the chain
// stands there without its AnswerText ("POST https://x/y: 500"; its status
// and status text when nothing else is left). For a line that goes with
// the one that shows an error whole (the log line of a failed command), so
// that a server's words, which may be long, are shown there once.
std::string TextWithoutAnswers(const core::Error& err);

// "OK", "Not Found", ... (Go's http.StatusText); empty for unknown codes.
std::string_view StatusText(int status);

class Client {
 public:
  virtual ~Client() = default;
  virtual core::Result<Response> Do(const core::Context& ctx, const Request& req) = 0;
};

// A client over libcurl. TLS certificates and host names are verified.
std::shared_ptr<Client> NewCurlClient();

// The process's shared client, made on first use.
std::shared_ptr<Client> SharedCurlClient();
// The client that requests without a client of their own go through; tests
// replace it. Process-wide on purpose: it is the process's one HTTP client
// (libcurl is opened once), and the adapters and probes that use it are made
// far from anything that could hand them another.
inline std::function<std::shared_ptr<Client>()> DefaultClient = &SharedCurlClient;

// Sends req through DefaultClient().
core::Result<Response> Do(const core::Context& ctx, const Request& req);

}  // namespace kov::http
