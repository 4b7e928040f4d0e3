// The Bitbucket adapter's repository service.
#include <map>

#include <nlohmann/json.hpp>

#include "adapter/bitbucket/convert.hpp"
#include "adapter/bitbucket/services.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::bitbucket {

Result<models::Repository> repoService::Get(const Context& ctx, Str owner, Str repo) {
  // One request for the repository's record, mapped by convertRepository.
  return wrapResult(a_->client().DoRecord(ctx, {.path = repoPath(owner, repo)}, convertRepository));
}

Result<core::List<models::Repository>> repoService::List(const Context& ctx, models::RepoListOptions opts) {
  // Listing is per workspace, so an empty Owner fails before any request.
  if (opts.Owner.empty()) return core::NewError("owner / workspace name not passed in");
  // The listing path is "repositories/<escaped owner>" with no query, and Page and Limit act as
  // listPageOrAll describes.
  auto items = listPageOrAll(ctx, a_->client(), "repositories/" + url::PathEscape(opts.Owner), {}, opts.Page,
                             opts.Limit);
  return rest::ConvertEach(std::move(items), convertRepository);
}

Result<models::Repository> repoService::Create(const Context& ctx, models::RepoCreateOptions opts) {
  // A repository lives in a workspace: the one named, else the user's own.
  std::string workspace = opts.Org;
  if (workspace.empty()) {
    // The current user's nickname becomes the workspace, and its error is returned without
    // wrapError.
    auto nick = a_->Nickname(ctx);
    if (!nick) return nick.err();
    workspace = *nick;
  }
  // is_private is always sent, while the description goes in only when it is non-empty.
  Json body = {{"scm", "git"}, {"name", opts.Name}, {"is_private", opts.Private}};
  if (!opts.Description.empty()) body["description"] = opts.Description;
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(workspace, core::ToLower(opts.Name)), .body = body.dump()},
      convertRepository));
}

core::Error repoService::Delete(const Context& ctx, Str owner, Str repo) {
  // Only the error of the DELETE is returned.
  return wrapError(a_->client().Do(ctx, {.method = "DELETE", .path = repoPath(owner, repo)}).err());
}

Result<models::Repository> repoService::Fork(const Context& ctx, Str owner, Str repo, Str org) {
  Json body = Json::object();
  // With no org the body is {} and no workspace is named for the fork.
  if (!org.empty()) body["workspace"] = {{"slug", org}};
  return wrapResult(a_->client().DoRecord(
      ctx, {.method = "POST", .path = repoPath(owner, repo) + "/forks", .body = body.dump()}, convertRepository));
}

// Bitbucket repositories have no topics; a repository's project stands in
// for them.
Result<core::List<std::string>> repoService::Topics(const Context& ctx, Str owner, Str repo) {
  // The repository's project name is the one topic; no project, or a project with an empty name,
  // gives an empty list.
  return wrapResult(a_->client().DoRecord(ctx, {.path = repoPath(owner, repo)}, [](const Json& r) {
    auto out = core::List<std::string>::Empty();
    if (const Json* p = rest::Member(r, "project")) {
      if (std::string name = rest::Str(*p, "name"); !name.empty()) out.push_back(name);
    }
    return out;
  }));
}

core::Error repoService::SetTopics(const Context&, Str, Str, std::vector<std::string> topics) {
  // An empty list succeeds with no request, while any topic at all gives NotSupported.
  if (topics.empty()) return nullptr;
  return models::NotSupported(models::PlatformBitbucket, "repository topics");
}

// The authors of every commit, one user per login.
Result<core::List<models::User>> repoService::Contributors(const Context& ctx, Str owner, Str repo) {
  // listAll gets no limit here, so every page of commits is read.
  auto authors = rest::ConvertEach(listAll(ctx, a_->client(), repoPath(owner, repo) + "/commits/"),
                                   [](const Json& c) -> std::optional<models::User> {
                                     const Json* author = rest::Member(c, "author");
                                     // A commit with no author object is skipped.
                                     if (!author) return std::nullopt;
                                     // The author is {raw, user}; the user is there when the
                                     // address belongs to an account.
                                     const Json* user = rest::Member(*author, "user");
                                     // When there is no linked user, the raw author object itself
                                     // is converted.
                                     return convertUser(user ? *user : *author);
                                   });
  if (!authors) return authors.err();
  std::map<std::string, models::User> byLogin;
  std::vector<std::string> order;
  for (const auto& u : *authors) {
    if (!u) continue;
    // The order follows each login's first appearance while the stored user is the last one seen,
    // so logins a, b, a give a and b, with a taken from the third commit.
    if (!byLogin.count(u->Login)) order.push_back(u->Login);
    byLogin[u->Login] = *u;
  }
  auto out = core::List<models::User>::Empty();
  for (const auto& login : order) out.push_back(byLogin[login]);
  return out;
}

}  // namespace kov::adapter::bitbucket
