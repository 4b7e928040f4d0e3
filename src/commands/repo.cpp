/*
 * Runs repo view, list and create and the push-mirror commands. Command-line options are copied
 * field by field into the executor's option records. Creations go through printCreated with a test
 * on the returned record that marks an answer naming nothing.
 */
#include "commands/repo.hpp"

#include "core/gofmt.hpp"
#include "executor/mirror.hpp"
#include "executor/repo.hpp"

namespace kov::commands {

core::Error RunRepoView(Connected& r, const RepoViewOptions& o) {
  return r.print(executor::ExecuteRepoView(r.ctx, r.app, o.Owner, o.Repo), &output::Printer::PrintRepo);
}

core::Error RunRepoList(Connected& r, const RepoListOptions& o) {
  return r.print(executor::ExecuteRepoList(r.ctx, r.app, o.Limit, o.Owner), &output::Printer::PrintRepoList);
}

core::Error RunRepoCreate(Connected& r, const RepoCreateOptions& o) {
  // Gitignore and License feed the template fields; the names differ between the two structs.
  models::RepoCreateOptions opts{.Name = o.Name, .Description = o.Description, .Private = o.Private,
                                 .InitReadme = o.InitReadme, .GitIgnoreTemplate = o.Gitignore,
                                 .LicenseTemplate = o.License, .Org = o.Org};
  // A returned repository with an empty URL counts as naming nothing.
  return r.printCreated([&] { return executor::ExecuteRepoCreate(r.ctx, r.app, opts); }, &output::Printer::PrintRepo,
                        [](const models::Repository& made) { return made.URL.empty(); }, "repo list", "repository");
}

core::Error RunRepoMirrorList(Connected& r, const MirrorListOptions& o) {
  models::RepoMirrorListOptions opts;
  // Only Limit goes into the record; Owner and Repo are passed as separate arguments.
  opts.Limit = o.Limit;
  return r.print(executor::ExecuteRepoMirrorList(r.ctx, r.app, o.Owner, o.Repo, opts),
                 &output::Printer::PrintRepoMirrorList);
}

core::Error RunRepoMirrorAdd(Connected& r, const MirrorAddOptions& o) {
  // Credentials and the interval string are copied as given; "8h0m0s" is the interval when no flag
  // sets one.
  executor::RepoMirrorAddOptions opts{.URL = o.URL,
                                      .Username = o.Username,
                                      .Password = o.Password,
                                      .AuthFrom = o.AuthFrom,
                                      .DestAccount = o.DestAccount,
                                      .Interval = o.Interval,
                                      .SyncOnCommit = o.SyncOnCommit,
                                      .UseStoredAuth = o.UseStoredAuth};
  return r.printCreated([&] { return executor::ExecuteRepoMirrorAdd(r.ctx, r.app, o.Owner, o.Repo, opts); },
                        &output::Printer::PrintRepoMirror,
                        [](const models::RepoMirror& made) { return made.RemoteName.empty(); }, "repo mirror list",
                        "push mirror");
}

core::Error RunRepoMirrorRemove(Connected& r, const MirrorRemoveOptions& o) {
  if (auto err = executor::ExecuteRepoMirrorRemove(r.ctx, r.app, o.Owner, o.Repo, o.Remote)) return err;
  // success() gets the line without a check mark or line feed, unlike the out() calls elsewhere.
  r.success(core::Sprintf("Removed push mirror %s", o.Remote));
  return {};
}

core::Error RunRepoMirrorSync(Connected& r, const MirrorTarget& o) {
  if (auto err = executor::ExecuteRepoMirrorSync(r.ctx, r.app, o.Owner, o.Repo)) return err;
  // The kept text is the same as the success line.
  r.keep(std::string("Mirror sync queued"));
  r.success("Mirror sync queued");
  return {};
}

}  // namespace kov::commands
