#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "core/base64.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "progress/progress_bar.hpp"

namespace kov::adapter::gitea {

namespace {

// scheme://host:port with the default port filled in.
std::string origin(const url::URL& u) {
  std::string port = u.Port();
  if (port.empty()) port = u.Scheme == "https" ? "443" : u.Scheme == "http" ? "80" : "";
  return core::ToLower(u.Scheme) + "://" + core::ToLower(u.Hostname()) + ":" + port;
}

// The directory part of a path ("" for a bare file name).
std::string dirOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

unsigned fileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string authorization(const std::string& token) {
  if (token.empty()) return "";
  if (token.find(':') != std::string::npos && !token.starts_with("token ")) {
    return "Basic " + core::Base64Encode(token);
  }
  return "token " + (token.starts_with("token ") ? token.substr(6) : token);
}

Result<core::List<models::Release>> releaseService::List(const Context& ctx, Str owner, Str repo,
                                                         models::ReleaseListOptions opts) {
  auto path = repoPath(owner, repo, {"releases"});
  if (!path) return path.err();
  auto items = rest::ConvertEach(listSome(ctx, a_->client(), *path, {}, opts.Limit, opts.Page), convertRelease,
                                 a_->flavour());
  if (!items) return items.err();
  auto out = core::List<models::Release>::Empty();
  for (auto& r : *items) {
    if (r.IsDraft && !opts.IncludeDrafts) continue;
    if (r.IsPrerelease && !opts.IncludePrerelease) continue;
    out.push_back(std::move(r));
  }
  return out;
}

Result<models::Release> releaseService::Get(const Context& ctx, Str owner, Str repo, Str tag) {
  auto path = repoPath(owner, repo, {"releases", "tags", tag});
  if (!path) return path.err();
  return a_->client().DoRecord(ctx, {.path = *path}, convertRelease, a_->flavour());
}

Result<models::Release> releaseService::Create(const Context& ctx, Str owner, Str repo,
                                               models::ReleaseCreateOptions opts) {
  if (core::TrimSpace(opts.Name).empty()) return core::NewError("title is empty");
  auto path = repoPath(owner, repo, {"releases"});
  if (!path) return path.err();
  rest::JSONBody body;
  body.Set("tag_name", opts.TagName)
      .Set("target_commitish", opts.Target)
      .Set("name", opts.Name)
      .Set("body", opts.Body)
      .Set("draft", opts.IsDraft)
      .Set("prerelease", opts.IsPrerelease);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = *path, .body = body.String()}, convertRelease,
                               a_->flavour());
}

core::Error releaseService::Delete(const Context& ctx, Str owner, Str repo, Str tag) {
  auto path = repoPath(owner, repo, {"releases", "tags", tag});
  if (!path) return path.err();
  auto r = a_->client().DoObject(ctx, {.path = *path});
  if (!r) return r.err();
  auto del = repoPath(owner, repo, {"releases", std::to_string(rest::Int(*r, "id"))});
  if (!del) return del.err();
  return a_->client().Do(ctx, {.method = "DELETE", .path = *del}).err();
}

// The asset is streamed into a temporary file beside the destination,
// which replaces the destination only once the whole body is in. The
// credential goes with the download only when it is served by the API's own
// server (scheme, host and port); a redirect elsewhere drops it.
core::Error releaseService::DownloadAsset(const Context& ctx, Str owner, Str repo, Str tag, Str assetName,
                                          Str destPath) {
  auto path = repoPath(owner, repo, {"releases", "tags", tag});
  if (!path) return path.err();
  auto rel = a_->client().DoObject(ctx, {.path = *path});
  if (!rel) return rel.err();
  std::string downloadURL;
  bool found = false;
  for (const auto& asset : rest::Array(*rel, "assets")) {
    if (rest::Str(asset, "name") == assetName) {
      downloadURL = rest::Str(asset, "browser_download_url");
      found = true;
      break;
    }
  }
  if (!found) return core::Errorf("asset not found: %s", assetName);

  // Gitea's form makes the destination's directories; Forgejo's wants them.
  if (!a_->forgejo()) {
    if (std::string dir = dirOf(destPath); !dir.empty()) {
      if (auto err = core::MkdirAll(dir, 0755)) return err;
    }
  }

  http::Request req;
  req.url = downloadURL;
  auto target = url::Parse(downloadURL);
  if (!target) return target.err();
  if (std::string auth = authorization(a_->token());
      !auth.empty() && origin(*target) == origin(a_->client().BaseURL())) {
    req.headers.Set("Authorization", auth);
  }
  std::unique_ptr<core::AtomicFile> file;
  std::shared_ptr<progress::ProgressBar> bar;
  core::Error writeErr;
  req.bodySink = [&](std::string_view chunk) {
    if (!file) return false;
    if (bar) bar->Add(static_cast<std::int64_t>(chunk.size()));
    writeErr = file->Write(chunk);
    return !writeErr;
  };
  // The file is made before the body arrives, so that a destination that
  // cannot be written fails before the transfer.
  auto f = core::AtomicFile::Create(destPath, fileMode());
  if (!f) return f.err();
  file = std::move(*f);
  if (a_->forgejo()) bar = progress::NewDownloadProgressBar("Downloading " + assetName, -1, core::Stderr());
  auto resp = http::Do(ctx, req);
  if (bar) bar->Finish();
  if (writeErr) return writeErr;
  if (!resp) return resp.err();
  if (resp->status != 200) return core::Errorf("failed to download asset: HTTP %d", resp->status);
  // A client that keeps the body (no streaming) leaves it in the answer.
  if (!resp->body.empty()) {
    if (auto err = file->Write(resp->body)) return err;
  }
  return file->Commit();
}

}  // namespace kov::adapter::gitea
