// The repository, push-mirror, release and CI actions of the menus, and
// the hub's repository items.
#include "tui/actions_repo.hpp"

#include <filesystem>
#include <set>

#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "commands/browse.hpp"
#include "commands/ci.hpp"
#include "commands/release.hpp"
#include "commands/repo.hpp"
#include "commands/status.hpp"
#include "executor/repo.hpp"
#include "app/app.hpp"
#include "models/options.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

namespace {

core::Error noApp() {
  // This error is shared by every dispatcher in this file, and by ExecuteBrowse when the App has
  // no adapter.
  return core::NewError("no platform connection available. Set --host/--platform or authenticate first");
}

// The command's work with its options on the App.
template <class Opts>
Outcome runOn(const core::Context& ctx, app::App& a, core::Error (*work)(commands::Connected&, const Opts&),
              const Opts& o) {
  // The App reference is not checked here. Each caller tests its App pointer for null before
  // calling.
  return runWork(ctx, a, [&](commands::Connected& r) { return work(r, o); });
}

// The questions of a new push mirror; the password is never asked, so the
// destination's credential comes from the stored accounts.
core::Result<commands::MirrorAddOptions> askMirror() {
  // Every answer is asked before any field is set, so a failed question returns its error and
  // never yields a half-filled option set.
  commands::MirrorAddOptions o;
  auto url = AskForRepoMirrorURL();
  if (!url) return url.err();
  auto user = AskForOptionalText("Optional destination username (leave empty to use stored auth):");
  if (!user) return user.err();
  auto authHost = AskForOptionalText("Optional auth host override (leave empty to infer from URL):");
  if (!authHost) return authHost.err();
  auto account = AskForOptionalText("Optional stored destination account (leave empty for active/default):");
  if (!account) return account.err();
  // The string "8h0m0s" is passed to the interval question. Whatever the user answers is stored in
  // Interval unchanged.
  auto interval = AskForRepoMirrorInterval("8h0m0s");
  if (!interval) return interval.err();
  auto onCommit = AskForConfirm("Sync mirror when commits are pushed?", true);
  if (!onCommit) return onCommit.err();
  o.URL = *url;
  o.Username = *user;
  o.AuthFrom = *authHost;
  o.DestAccount = *account;
  o.Interval = *interval;
  o.SyncOnCommit = *onCommit;
  // The questions say that empty answers take the stored account.
  o.UseStoredAuth = true;
  return o;
}

core::Result<commands::RepoCreateOptions> askRepoCreate() {
  commands::RepoCreateOptions o;
  auto name = AskForRepoCreateName();
  if (!name) return name.err();
  auto description = AskForRepoCreateDescription();
  if (!description) return description.err();
  auto isPrivate = AskForRepoPrivate();
  if (!isPrivate) return isPrivate.err();
  auto readme = AskForRepoInitReadme();
  if (!readme) return readme.err();
  auto org = AskForRepoOrg();
  if (!org) return org.err();
  o.Name = *name;
  o.Description = *description;
  o.Private = *isPrivate;
  o.InitReadme = *readme;
  o.Org = *org;
  return o;
}

core::Result<models::ReleaseCreateOptions> askReleaseCreate() {
  models::ReleaseCreateOptions o;
  auto tag = AskForReleaseTag();
  if (!tag) return tag.err();
  auto title = AskForTitle();
  if (!title) return title.err();
  auto body = AskForBody();
  if (!body) return body.err();
  o.TagName = *tag;
  o.Name = *title;
  o.Body = *body;
  return o;
}

// Asks the tag, the asset and where it goes ("./<asset>" unless another
// path is typed); the file appears whole or not at all.
core::Result<commands::ReleaseDownloadOptions> askReleaseDownload() {
  // The tag, the asset name and the destination are asked in turn. The path is then resolved
  // locally, so a home-directory failure is reported before any download starts.
  auto tag = AskForReleaseTag();
  if (!tag) return tag.err();
  auto asset = AskForAssetName();
  if (!asset) return asset.err();
  auto typed = AskForAssetDestination(*asset);
  if (!typed) return typed.err();
  auto dest = assetDownloadPath(*typed, *asset);
  if (!dest) return dest.err();
  // The designators follow the member order of ReleaseDownloadOptions (Asset, Output, Tag), not
  // the order of the questions.
  return commands::ReleaseDownloadOptions{.Asset = *asset, .Output = *dest, .Tag = *tag};
}

}  // namespace

core::Result<std::string> assetDownloadPath(const std::string& typed, const std::string& assetName) {
  // Surrounding spaces are dropped first. A blank answer such as "  " becomes "./" plus the asset
  // name, for example "./app.zip".
  std::string path(core::TrimSpace(typed));
  if (path.empty()) path = "./" + assetName;
  // Only "~" and a leading "~/" are expanded. Forms like "~user/x" stay literal.
  if (path == "~" || path.starts_with("~/")) {
    auto home = core::HomeDir();
    if (!home) return home.err();
    // substr(1) keeps the slash, so with home "/home/u" the answer "~/dl/" becomes "/home/u/dl/",
    // and "~" alone becomes "/home/u".
    path = *home + path.substr(1);
  }
  std::error_code ec;
  // The error_code overload keeps is_directory from throwing; on error it reports false, and the
  // path is kept as a file name. A trailing "/" counts as a directory even if it does not exist.
  if (path.ends_with("/") || std::filesystem::is_directory(path, ec)) {
    // "/home/u/dl/" with asset "a.zip" gives "/home/u/dl/a.zip". lexically_normal removes "." and
    // ".." parts without touching the disk.
    path = (std::filesystem::path(path) / assetName).lexically_normal().string();
  }
  return path;
}

core::Result<models::Repository> ExecuteRepoView(const core::Context& ctx, app::App& a, std::string owner,
                                                 std::string repo) {
  // The App and the question are consulted only when either part is missing. A full pair from the
  // caller is used as given.
  if (owner.empty() || repo.empty()) {
    auto [appOwner, appRepo] = a.GetOwnerRepo();
    if (!appOwner.empty() && !appRepo.empty()) {
      owner = appOwner;
      repo = appRepo;
    } else {
      auto answer = AskForOwnerRepo();
      // A failed answer returns its error before any connection is used.
      if (!answer) return answer.err();
      // Split at the last "/", as the command line does: a GitLab nested
      // group keeps its slashes in the owner ("group/sub/repo"), and a
      // repository name never holds one.
      if (auto slash = answer->rfind('/'); slash != std::string::npos) {
        // For "group/sub/repo" the owner becomes "group/sub" and the repository "repo".
        owner = answer->substr(0, slash);
        repo = answer->substr(slash + 1);
      }
    }
  }
  auto o = runOn(ctx, a, commands::RunRepoView, commands::RepoViewOptions{owner, repo});
  if (o.Err) return o.Err;
  // The Outcome's value is cast back to models::Repository. Casting a std::any by value throws
  // std::bad_any_cast if it holds another type.
  return std::any_cast<models::Repository>(std::move(o.Value));
}

core::Result<std::string> ExecuteStatus(const core::Context& ctx, app::App& a) {
  auto o = runOn(ctx, a, commands::RunStatus, commands::StatusOptions{});
  if (o.Err) return o.Err;
  const auto info = std::any_cast<models::StatusInfo>(std::move(o.Value));
  std::string out = "Status:\n\n";
  // The repository line is always written, even with empty parts. The Remote and Platform lines
  // below appear only when their text is non-empty.
  out += core::Sprintf("  Repository: %s/%s\n", info.Owner, info.Repo);
  if (!info.Remote.empty()) out += core::Sprintf("  Remote: %s\n", info.Remote);
  if (!info.Platform.str().empty()) out += core::Sprintf("  Platform: %s\n", info.Platform.str());
  return out;
}

core::Error ExecuteBrowse(const core::Context& ctx, app::App& a) {
  // This checks the adapter, not only the App, so an App without a connected adapter fails here
  // with noApp before runWork.
  if (!a.GetAdapter()) return noApp();
  // Only the error of the work is kept; RunBrowse gets empty options and its value is dropped.
  return runWork(ctx, a, [](commands::Connected& r) { return commands::RunBrowse(r.ctx, r.app, {}); }).Err;
}

Outcome executeRepoHubAction(const core::Context& ctx, app::App* a, const std::string& action) {
  // Unknown actions return the empty Outcome before the null check, so they never report a missing
  // connection.
  if (action != "status" && action != "repo_view" && action != "browse") return {};
  if (!a) return failed(noApp());
  if (action == "status") return valueOf(ExecuteStatus(ctx, *a));
  if (action == "browse") return doneOf(ExecuteBrowse(ctx, *a));
  auto [owner, repo] = a->GetOwnerRepo();
  return valueOf(ExecuteRepoView(ctx, *a, owner, repo));
}

Outcome executeRepoAction(const core::Context& ctx, app::App* a, const std::string& action) {
  // The set is built once and checked before the App, so an unknown action gives an empty Outcome
  // even with no App.
  static const std::set<std::string, std::less<>> known = {"view",       "list",          "create",     "mirror_list",
                                                           "mirror_add", "mirror_remove", "mirror_sync"};
  if (!known.count(action)) return {};
  if (!a) return failed(noApp());
  // Owner and repository are read once and may be empty. They feed the list's Owner and the mirror
  // target.
  auto [owner, repo] = a->GetOwnerRepo();
  if (action == "view") return valueOf(ExecuteRepoView(ctx, *a, owner, repo));
  // A listing is capped at 30 repositories.
  if (action == "list") return runOn(ctx, *a, commands::RunRepoList, commands::RepoListOptions{.Limit = 30, .Owner = owner});
  if (action == "create") {
    auto o = askRepoCreate();
    if (!o) return failed(o.err());
    return runOn(ctx, *a, commands::RunRepoCreate, *o);
  }
  // The four mirror actions share this target, built from the detected pair.
  const commands::MirrorTarget target{owner, repo};
  if (action == "mirror_list") return runOn(ctx, *a, commands::RunRepoMirrorList, commands::MirrorListOptions{target});
  if (action == "mirror_add") {
    auto o = askMirror();
    if (!o) return failed(o.err());
    // This assigns only the MirrorTarget base of the options. The asked fields stay, and owner and
    // repository become the detected ones.
    static_cast<commands::MirrorTarget&>(*o) = target;
    return runOn(ctx, *a, commands::RunRepoMirrorAdd, *o);
  }
  if (action == "mirror_remove") {
    auto name = AskForRepoMirrorRemoteName();
    if (!name) return failed(name.err());
    commands::MirrorRemoveOptions o{target};
    o.Remote = *name;
    return runOn(ctx, *a, commands::RunRepoMirrorRemove, o);
  }
  // mirror_sync is the only known action left here, and it takes the target itself as its options.
  return runOn(ctx, *a, commands::RunRepoMirrorSync, target);
}

Outcome executeReleaseAction(const core::Context& ctx, app::App* a, const std::string& action) {
  static const std::set<std::string, std::less<>> known = {"list", "view", "create", "delete", "download"};
  if (!known.count(action)) return {};
  if (!a) return failed(noApp());
  if (action == "list") return runOn(ctx, *a, commands::RunReleaseList, commands::ReleaseListOptions{});
  if (action == "create") {
    auto o = askReleaseCreate();
    if (!o) return failed(o.err());
    return runOn(ctx, *a, commands::RunReleaseCreate, *o);
  }
  if (action == "download") {
    auto o = askReleaseDownload();
    if (!o) return failed(o.err());
    return runOn(ctx, *a, commands::RunReleaseDownload, *o);
  }
  // List, create and download have returned by this point. View and delete share this one tag
  // question.
  auto tag = AskForReleaseTag();
  if (!tag) return failed(tag.err());
  if (action == "view") return runOn(ctx, *a, commands::RunReleaseView, commands::ReleaseViewOptions{*tag});
  // Delete is the only action that still reaches this line.
  return runOn(ctx, *a, commands::RunReleaseDelete, commands::ReleaseDeleteOptions{.Tag = *tag});
}

Outcome executeCIAction(const core::Context& ctx, app::App* a, const std::string& action) {
  static const std::set<std::string, std::less<>> known = {"status", "list",  "view", "trigger",
                                                           "cancel", "retry", "logs"};
  if (!known.count(action)) return {};
  if (!a) return failed(noApp());
  if (action == "list") return runOn(ctx, *a, commands::RunCIList, commands::CIListOptions{});
  // Status and trigger share one ref question. Both work functions have the same type, so the
  // conditional picks a single function pointer.
  if (action == "status" || action == "trigger") {
    auto ref = AskForBranch("ref");
    if (!ref) return failed(ref.err());
    return runOn(ctx, *a, action == "status" ? commands::RunCIStatus : commands::RunCITrigger,
                 commands::CIRefOptions{*ref});
  }
  if (action == "logs") {
    auto job = AskForJobID();
    if (!job) return failed(job.err());
    // Logs take a job ID, while view, cancel and retry below take a pipeline ID.
    return runOn(ctx, *a, commands::RunCILogs, commands::CIIDOptions{.ID = *job});
  }
  auto id = AskForPipelineID();
  if (!id) return failed(id.err());
  const commands::CIIDOptions o{.ID = *id};
  if (action == "view") return runOn(ctx, *a, commands::RunCIView, o);
  if (action == "cancel") return runOn(ctx, *a, commands::RunCICancel, o);
  // Retry is the only known action left at this point.
  return runOn(ctx, *a, commands::RunCIRetry, o);
}

}  // namespace kov::tui
