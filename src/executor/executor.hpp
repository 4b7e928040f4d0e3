#pragma once
// Executors: one plain function per command that the command line and the
// terminal UI both call to do the command's platform work.
//
// Conventions every executor follows:
//  - The context comes first and goes unchanged to the service operation;
//    then the App (connected by the caller) or an adapter; then the
//    command's own arguments. The App's owner and repository come first in
//    every repository-scoped call.
//  - Executors neither print results nor prompt; the caller does.
//  - An executor that changes something shows a spinner while it works and
//    ends it with exactly one line on the session's error stream: the
//    success line or the failure line (see Step).
//  - Perform runs an executor's call by these conventions; an executor
//    states its Outcome and the call.
//  - A failure comes back as a KOVError naming the command, with the
//    executor's suggestion (see Fail). A KOVError from below keeps its
//    category, message and command; only its suggestion is replaced.
//  - A missing required value is an invalid-input KOVError with the field
//    in its context (see RequiredError); no command name is set on it.
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "config/config.hpp"
#include "core/context.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "errors/kov_error.hpp"
#include "models/options.hpp"
#include "models/records.hpp"
#include "models/types.hpp"
#include "progress/spinner.hpp"

namespace kov::executor {

using app::App;
using core::Context;
using core::Error;
using core::List;
using core::Result;

// --- conventions ---

// The error of a failed operation: WrapError with the command name, then
// the suggestion when one is given (replacing the one it carried).
errors::KOVErrorPtr Fail(const Error& err, const std::string& command, const std::string& suggestion = "");

// A missing required value: category 5, the executor's own message, the
// field in the context under "field" and "Check the value of '<field>'".
errors::KOVErrorPtr RequiredError(const std::string& message, const std::string& field);

// One changing step under a spinner. Start shows the spinner; Succeed and
// Failed end it with the success line or with the failure text's "%v"
// filled by the error. err: where the lines go (null: standard error).
class Step {
 public:
  explicit Step(const std::string& text, std::shared_ptr<core::Writer> err = nullptr);
  void Succeed(const std::string& text);
  void Failed(const std::string& failureFormat, const Error& err);

 private:
  std::shared_ptr<progress::Spinner> spinner_;
};

// The spinner of an executor, writing to err (the session's error stream);
// tests replace it to capture the lines. Still process-wide: every executor
// makes its Step without a session's dependencies to take a maker from.
inline std::function<std::shared_ptr<progress::Spinner>(const std::string& text, std::shared_ptr<core::Writer> err)>
    NewSpinner = [](const std::string& text, std::shared_ptr<core::Writer> err) {
      return std::make_shared<progress::Spinner>(text, true, std::move(err));
    };

// What one executor says: its command, the spinner text of a change (empty
// for a read, which shows none), the success line, the failure text ("%v"
// takes the error) and the suggestion its error carries (empty: the one the
// error came with).
struct Outcome {
  std::string command;
  std::string spinner;
  std::string success;
  std::string failure;
  std::string suggestion;
};

// A service of the connected adapter (&service::Platform::PR, ...).
template <class Svc>
using ServiceOf = std::shared_ptr<Svc> (service::Platform::*)();

// The error of an executor called on an App without a connected adapter
// (or whose adapter lacks the service); callers connect first.
Error notConnected(const std::string& command);

// A failure when no repository is known (no working copy and no usable
// --repo owner/name); nil otherwise.
Error noRepository(App& a, const std::string& command);

namespace detail {
inline const Error& errorOf(const Error& e) { return e; }
template <class T>
Error errorOf(const Result<T>& r) {
  return r ? Error() : r.err();
}
}  // namespace detail

// Runs one repository-scoped executor's call by the conventions above: the
// App's service (or notConnected), a known repository (or noRepository),
// the spinner when the outcome has one, exactly one outcome
// line, and a failure through Fail with the command and suggestion. fn gets
// the service, and may take the Step too (null for a read) to report a
// side failure of its own.
template <class Svc, class Fn>
auto Perform(App& a, ServiceOf<Svc> get, const Outcome& o, Fn fn) {
  constexpr bool withStep = std::is_invocable_v<Fn, Svc&, Step*>;
  using R = std::conditional_t<withStep, std::invoke_result<Fn, Svc&, Step*>, std::invoke_result<Fn, Svc&>>::type;
  auto adapter = a.GetAdapter();
  std::shared_ptr<Svc> svc = adapter ? ((*adapter).*get)() : nullptr;
  if (!svc) return R(notConnected(o.command));
  if (Error err = noRepository(a, o.command)) return R(err);
  std::optional<Step> step;
  if (!o.spinner.empty()) step.emplace(o.spinner, a.IO()->ErrOut);
  R result = [&] {
    if constexpr (withStep) {
      return fn(*svc, step ? &*step : nullptr);
    } else {
      return fn(*svc);
    }
  }();
  if (Error err = detail::errorOf(result)) {
    if (step) step->Failed(o.failure, err);
    return R(Error(Fail(err, o.command, o.suggestion)));
  }
  if (step) step->Succeed(o.success);
  return result;
}

// --- pull requests ---

Result<List<models::PullRequest>> ExecutePRList(const Context& ctx, App& a, const models::PRState& state,
                                                std::int64_t limit, bool showProgress);
Result<models::PullRequest> ExecutePRView(const Context& ctx, App& a, std::int64_t number);
Result<models::PullRequest> ExecutePRCreate(const Context& ctx, App& a, models::PRCreateOptions opts);
Error ExecutePRClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment);
Error ExecutePRReopen(const Context& ctx, App& a, std::int64_t number);
Error ExecutePRMerge(const Context& ctx, App& a, std::int64_t number, models::PRMergeOptions opts);
Result<std::string> ExecutePRDiff(const Context& ctx, App& a, std::int64_t number);
Result<List<models::Comment>> ExecutePRComments(const Context& ctx, App& a, std::int64_t number);
Result<models::Comment> ExecutePRAddComment(const Context& ctx, App& a, std::int64_t number, const std::string& body);
Error ExecutePRRequestReview(const Context& ctx, App& a, std::int64_t number,
                             const std::vector<std::string>& reviewers);

// --- issues ---

Result<List<models::Issue>> ExecuteIssueList(const Context& ctx, App& a, const models::IssueState& state,
                                             std::int64_t limit);
Result<models::Issue> ExecuteIssueView(const Context& ctx, App& a, std::int64_t number);
Result<models::Issue> ExecuteIssueCreate(const Context& ctx, App& a, models::IssueCreateOptions opts);
Error ExecuteIssueClose(const Context& ctx, App& a, std::int64_t number, const std::string& comment);
Error ExecuteIssueReopen(const Context& ctx, App& a, std::int64_t number);
Result<List<models::Comment>> ExecuteIssueComments(const Context& ctx, App& a, std::int64_t number);
Result<models::Comment> ExecuteIssueAddComment(const Context& ctx, App& a, std::int64_t number,
                                               const std::string& body);
Error ExecuteIssueSetLabels(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& labels);
Error ExecuteIssueSetAssignees(const Context& ctx, App& a, std::int64_t number, const std::vector<std::string>& users);

// --- repositories, releases, browse, status ---

// An empty owner or repository takes the App's; the pair is checked as a
// repository target of the App's host and platform before any call.
Result<models::Repository> ExecuteRepoView(const Context& ctx, App& a, std::string owner, std::string repo);
Result<List<models::Repository>> ExecuteRepoList(const Context& ctx, App& a, std::int64_t limit,
                                                 const std::string& owner);
Result<models::Repository> ExecuteRepoCreate(const Context& ctx, App& a, models::RepoCreateOptions opts);
Result<List<models::Release>> ExecuteReleaseList(const Context& ctx, App& a, bool includeDrafts,
                                                 bool includePrerelease, std::int64_t limit);
Result<models::Release> ExecuteReleaseView(const Context& ctx, App& a, const std::string& tag);
Result<models::Release> ExecuteReleaseCreate(const Context& ctx, App& a, models::ReleaseCreateOptions opts);
Error ExecuteReleaseDelete(const Context& ctx, App& a, const std::string& tag);
// The asset is written to dest whole or not at all.
Error ExecuteReleaseDownload(const Context& ctx, App& a, const std::string& tag, const std::string& asset,
                             const std::string& dest);
// Opens the repository's web page with the system's opener.
Error ExecuteBrowse(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo);

// What detection finds for the working directory.
using StatusInfo = models::StatusInfo;
// Runs detection only (no service call).
Result<StatusInfo> ExecuteStatus(const Context& ctx, App& a);

// --- configuration (no App: each loads the configuration file) ---

Result<std::string> ExecuteConfigGet(const std::string& key);
// Saved only when the whole configuration passes validation; atomically.
Error ExecuteConfigSet(const std::string& key, const std::string& value);
Result<config::Config> ExecuteConfigList();
Result<std::vector<std::string>> ExecuteConfigValidate();

// --- push mirrors ---

// What `repo mirror add` is asked for. Password, when given, is used as it
// is; otherwise a stored token may stand in for it (ExecuteRepoMirrorAdd).
struct RepoMirrorAddOptions {
  std::string URL;
  std::string Username;
  std::string Password;
  std::string AuthFrom;     // a host (or URL) whose stored account supplies the credential
  std::string DestAccount;  // the stored account of the mirror's host to use
  std::string Interval;     // empty: "8h0m0s"
  bool SyncOnCommit = false;
  // The user was told that empty credential answers take the stored
  // account (the terminal UI's questions say so): the host's stored account
  // is used when there is one, and the mirror is made without a credential
  // when there is none.
  bool UseStoredAuth = false;
};

// Each takes the owner and repository first; empty ones are the App's.
Result<List<models::RepoMirror>> ExecuteRepoMirrorList(const Context& ctx, App& a, const std::string& owner,
                                                       const std::string& repo, models::RepoMirrorListOptions opts);
Result<models::RepoMirror> ExecuteRepoMirrorAdd(const Context& ctx, App& a, const std::string& owner,
                                                const std::string& repo, RepoMirrorAddOptions opts);
Error ExecuteRepoMirrorRemove(const Context& ctx, App& a, const std::string& owner, const std::string& repo,
                              const std::string& remoteName);
Error ExecuteRepoMirrorSync(const Context& ctx, App& a, const std::string& owner, const std::string& repo);

// The push interval's checks: only h, m and s units, a valid duration, 0 or
// at least ten minutes; the invalid-input error with field "interval".
Error ValidateMirrorInterval(const std::string& interval);
// The checks of a mirror's remote address (surrounding blanks removed): an
// address with a scheme must parse as a URL (no bad percent escape), use a
// scheme git pushes over (https, http, ssh, git, git+ssh, ssh+git) and name
// its host plainly (letters, digits, ".", "-", "_", or an IPv6 literal; an
// optional port); an address without one must be the short form
// "user@host:path" with such a host. Otherwise the invalid-input error with
// field "url" naming the address. Nothing is sent before these pass.
Error ValidateMirrorURL(const std::string& remoteURL);
// The host whose stored credential serves a mirror URL: the host that git
// would contact, in lower case: the host name of a URL, or the host of the
// short form "user@host:path"; empty when ValidateMirrorURL refuses it.
std::string MirrorCredentialHost(const std::string& remoteURL);

// --- labels (on the connected adapter) ---

Result<List<models::Label>> ExecuteLabelList(const Context& ctx, service::Platform& p, const std::string& owner,
                                             const std::string& repo);
Result<models::Label> ExecuteLabelCreate(const Context& ctx, service::Platform& p, const std::string& owner,
                                         const std::string& repo, models::LabelCreateOptions opts);
Error ExecuteLabelDelete(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo,
                         const std::string& name);

// --- gists, organisations, SSH keys (on the connected adapter) ---

Result<List<models::Gist>> ExecuteGistList(const Context& ctx, service::Platform& p, bool publicOnly);
Result<models::Gist> ExecuteGistView(const Context& ctx, service::Platform& p, const std::string& id);
// The files become the name-to-content map; a later file of the same name
// replaces an earlier one.
Result<models::Gist> ExecuteGistCreate(const Context& ctx, service::Platform& p, const std::string& description,
                                       bool isPublic, const std::vector<models::GistFile>& files);
Error ExecuteGistDelete(const Context& ctx, service::Platform& p, const std::string& id);

Result<List<models::Organization>> ExecuteOrgList(const Context& ctx, service::Platform& p,
                                                  models::OrgListOptions opts);
Result<models::Organization> ExecuteOrgView(const Context& ctx, service::Platform& p, const std::string& name);

Result<List<models::SSHKey>> ExecuteSSHKeyList(const Context& ctx, service::Platform& p);
Result<models::SSHKey> ExecuteSSHKeyAdd(const Context& ctx, service::Platform& p, models::SSHKeyAddOptions opts);
Error ExecuteSSHKeyDelete(const Context& ctx, service::Platform& p, std::int64_t id);

// --- CI (each detects the platform and connects by itself first) ---

// An empty ref asks for "main".
Result<models::Pipeline> ExecuteCIStatus(const Context& ctx, App& a, const std::string& ref);
Result<List<models::Pipeline>> ExecuteCIList(const Context& ctx, App& a, std::int64_t limit);
Result<models::Pipeline> ExecuteCIGet(const Context& ctx, App& a, std::int64_t id);
// The run this trigger started; ID 0 when the platform accepted the request
// but no run is known yet.
Result<models::Pipeline> ExecuteCITrigger(const Context& ctx, App& a, const std::string& ref);
Error ExecuteCICancel(const Context& ctx, App& a, std::int64_t id);
Result<models::Pipeline> ExecuteCIRetry(const Context& ctx, App& a, std::int64_t id);
Result<std::string> ExecuteCILogs(const Context& ctx, App& a, std::int64_t jobID);
// The same, writing the log to out as it downloads where the platform can.
Error ExecuteCILogsTo(const Context& ctx, App& a, std::int64_t jobID, core::Writer& out);

}  // namespace kov::executor
