/*
 * Builds the Gitea and Forgejo adapters and the helpers they share: decoding of error answers,
 * escaped path joining and base URL normalisation. New and NewForgejo both go through build. build
 * normalises the base, parses "<base>/api/v1/", sets the REST client's authentication, error
 * decoding and Link-header paging, and hands the client to an Adapter without sending anything.
 * The Adapter reports which features its flavour has. Each service accessor makes a new service
 * object from self<Adapter>().
 */
#include "adapter/gitea/adapter.hpp"

#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/gitea/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/types.hpp"
#include "url/url.hpp"

namespace kov::adapter::gitea {

// The message is the JSON body's "message" when that yields text. Otherwise it is the status text,
// or the status number when the server sent no text, followed by ": " and an excerpt of the
// trimmed body when that excerpt is not empty. For example, a 502 with no status text reads "502"
// or "502: <excerpt>".
core::Error CheckResponse(const std::string&, const std::string&, const http::Response& resp) {
  std::string message;
  if (auto j = rest::Parse(resp.body, "an error answer")) message = rest::ErrorBodyExcerpt(rest::Str(*j, "message"));
  // said holds only the server's own words, without the status line; it is passed apart from the
  // message as the answer text.
  std::string said = message;
  if (message.empty()) {
    std::string line = resp.statusText.empty() ? std::to_string(resp.status) : resp.statusText;
    said = rest::ErrorBodyExcerpt(core::TrimSpace(resp.body));
    message = said.empty() ? line : line + ": " + said;
  }
  return core::MakeError<ErrorResponse>(resp.status, std::move(message), resp.body, std::move(said));
}

// i counts from 0 and grows only after a segment has passed, so the error names the first empty
// one: {"o", "", "x"} fails with "path segment [1] is empty". Each segment is escaped on its own
// before it is joined.
core::Result<std::string> Path(std::initializer_list<std::string> segments) {
  std::string out;
  int i = 0;
  for (const auto& s : segments) {
    if (s.empty()) return core::Errorf("path segment [%d] is empty", i);
    if (!out.empty()) out += "/";
    out += url::PathEscape(s);
    ++i;
  }
  return out;
}

std::string NormalizeBaseURL(const std::string& host, const std::string& apiBaseURL, Flavour flavour) {
  std::string base = apiBaseURL.empty() ? host : apiBaseURL;
  if (base.empty()) {
    base = "https://" + std::string(flavour == Flavour::Forgejo ? models::PublicForgejoHost : models::PublicGiteaHost);
  }
  if (base.find("://") == std::string::npos) base = "https://" + base;
  while (base.ends_with("/")) base.pop_back();
  if (base.ends_with("/api/v1")) base.resize(base.size() - std::string("/api/v1").size());
  while (base.ends_with("/")) base.pop_back();
  return base;
}

namespace {

core::Result<std::shared_ptr<Adapter>> build(Flavour flavour, const std::string& host, const std::string& apiBaseURL,
                                             const std::string& token) {
  std::string base = NormalizeBaseURL(host, apiBaseURL, flavour);
  const char* name = flavour == Flavour::Forgejo ? "forgejo" : "gitea";
  auto u = url::Parse(base + "/api/v1/");
  if (!u) return core::Errorf("failed to create %s client for %s: %w", name, base, u.err());
  if (u->Host.empty()) {
    return core::Errorf("failed to create %s client for %s: %w", name, base, core::NewError("the URL has no host"));
  }
  // "user:password" is basic authentication unless it is marked as a token
  // ("token <t>"), whose prefix the header adds again.
  rest::ClientOptions o;
  // "token abc" is sent as the credential "abc", and the header prefix makes it "token abc" again.
  // An unmarked credential stays whole and may be sent as basic authentication.
  std::string credential = token;
  bool marked = token.starts_with("token ");
  if (marked) credential = token.substr(6);
  o.auth = {.header = "Authorization", .prefix = "token ", .basicForUserPassword = !marked};
  o.decodeError = &CheckResponse;
  o.paging = {.next = rest::NextPage::LinkHeader, .sizeParam = "limit", .maxPageSize = kMaxPageSize};
  Client client(*u, credential, o);
  // The host falls back to the normalised base when empty. The adapter keeps the token as given,
  // with any "token " mark, while the client holds the stripped credential.
  return std::make_shared<Adapter>(flavour, host.empty() ? base : host, base, token, std::move(client));
}

}  // namespace

core::Result<std::shared_ptr<Adapter>> New(const std::string& host, const std::string& apiBaseURL,
                                           const std::string& token) {
  return build(Flavour::Gitea, host, apiBaseURL, token);
}

core::Result<std::shared_ptr<Adapter>> NewForgejo(const std::string& host, const std::string& apiBaseURL,
                                                  const std::string& token) {
  return build(Flavour::Forgejo, host, apiBaseURL, token);
}

Adapter::Adapter(Flavour flavour, std::string host, std::string apiBaseURL, std::string token, Client client)
    : rest::BaseAdapter(kindOf(flavour), std::move(host), std::move(token), std::move(client)),
      flavour_(flavour),
      apiBaseURL_(std::move(apiBaseURL)) {}

// CI is only on for the Gitea flavour. Gist, Board, CI cancel and CI retry are off in both
// flavours, matching services that answer NotSupported.
models::Capabilities Adapter::Features() const {
  models::Capabilities c;
  c.PR = c.Issue = c.Repo = c.Release = c.Label = c.Auth = c.User = c.Org = c.SSHKey = true;
  c.Draft = c.Review = c.Fork = true;
  // Forgejo has no Actions runs to list.
  c.CI = !forgejo();
  c.Gist = c.Board = c.CICancel = c.CIRetry = false;
  return c;
}

models::User Adapter::ConvertUser(const Json& user) const { return convertUser(user); }

// No service is cached: every call returns a new object bound to this adapter.
std::shared_ptr<service::PRService> Adapter::PR() { return std::make_shared<prService>(self<Adapter>()); }
std::shared_ptr<service::IssueService> Adapter::Issue() { return std::make_shared<issueService>(self<Adapter>()); }
std::shared_ptr<service::RepoService> Adapter::Repo() { return std::make_shared<repoService>(self<Adapter>()); }
std::shared_ptr<service::CIService> Adapter::CI() { return std::make_shared<ciService>(self<Adapter>()); }
std::shared_ptr<service::ReleaseService> Adapter::Release() {
  return std::make_shared<releaseService>(self<Adapter>());
}
std::shared_ptr<service::LabelService> Adapter::Label() { return std::make_shared<labelService>(self<Adapter>()); }
std::shared_ptr<service::OrgService> Adapter::Org() { return std::make_shared<orgService>(self<Adapter>()); }
std::shared_ptr<service::SSHKeyService> Adapter::SSHKey() { return std::make_shared<sshKeyService>(self<Adapter>()); }
std::shared_ptr<service::GistService> Adapter::Gist() { return std::make_shared<gistService>(self<Adapter>()); }
std::shared_ptr<service::BoardService> Adapter::Board() { return std::make_shared<boardService>(self<Adapter>()); }

}  // namespace kov::adapter::gitea
