/*
 * Declares the abstract service interfaces of the platform layer. Each interface is a class whose
 * pure virtual members come from passing KOV_SERVICE_PURE_ to that service's operation list, so
 * its members match, name for name and parameter for parameter, whatever else expands the same
 * list. A Platform object hands out one shared_ptr per service, along with its host, type and
 * capabilities, and callers reach operations through those pointers. Two optional faces,
 * CILogStreamer and RepoMirrorService, are not reached through Platform. A caller takes the
 * service object it already holds and cross-casts it with dynamic_pointer_cast, getting null when
 * the concrete class does not also derive from that face.
 */
#pragma once
// The interfaces through which the rest of the program works on a hosting
// platform without knowing which one it is. Declarations only.
//
// Every operation takes a Context first; repository-scoped ones take owner
// and repository next; options records come last, by value. An operation
// that a platform cannot offer returns models::ErrNotSupported.
//
// The operations of each service are listed once, in its
// KOV_<NAME>_SERVICE_OPERATIONS(X) list below; the interface here, the
// `override` declarations of service/overrides.hpp, the placeholders of
// adapter/rest/pending.cpp, the hybrid adapter's REST forwarders and the
// test doubles are all expanded from it. Each line is
//
//   X(ReturnType, Name, (parameters), (argument names), "label")
//
// where the parameters are declared with their names and every type is
// fully qualified (a list expands in any namespace), the argument names are
// those parameters in order (for a call passing them on), and the label
// names the operation in the placeholders' "<label> is not available yet
// for <Platform>" (authentication, users and push mirrors have no
// placeholder; there the label only names the operation). The return type
// is core::Error or core::Result<T>, with no comma in it.
//
// To add an operation, add its line and write it in each adapter that
// serves it (and in the tool wrapper and the hybrid service if the tool
// serves it); everything else follows from the list.
#include <cstdint>
#include <functional>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "core/context.hpp"
#include "core/list.hpp"
#include "core/result.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::service {

using core::Context;
using core::Error;
using core::Result;
using Str = const std::string&;

// One pure virtual member from a list line.
#define KOV_SERVICE_PURE_(Ret, Name, Params, Args, Label) virtual Ret Name Params = 0;

// service::AuthService
#define KOV_AUTH_SERVICE_OPERATIONS(X) \
  X(::kov::core::Error, Login, (const ::kov::core::Context& ctx, ::kov::service::Str host, ::kov::service::Str token), \
    (ctx, host, token), "login") \
  X(::kov::core::Error, Logout, (const ::kov::core::Context& ctx, ::kov::service::Str host), (ctx, host), "logout") \
  X(::kov::core::Result<::kov::core::List<::kov::models::AuthEntry>>, Status, (const ::kov::core::Context& ctx), \
    (ctx), "auth status") \
  X(::kov::core::Result<std::string>, Token, (const ::kov::core::Context& ctx, ::kov::service::Str host), (ctx, host), \
    "auth token")

// Keyed by host rather than by owner and repository: Login, Logout and Token take the host string,
// while Status takes only the context and returns a List of AuthEntry records.
class AuthService {
 public:
  // Virtual so that deleting an adapter through a pointer to this interface runs the adapter's own
  // destructor.
  virtual ~AuthService() = default;
  // Expands to four pure virtual members in list order: Login, Logout, Status, Token. Because each
  // list line declares its parameters with names, the generated declarations keep those names.
  KOV_AUTH_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::BoardService
#define KOV_BOARD_SERVICE_OPERATIONS(X) \
  X(::kov::core::Error, AddIssue, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::service::Str boardID, std::int64_t issueNumber), \
    (ctx, owner, repo, boardID, issueNumber), "board add issue") \
  X(::kov::core::Result<::kov::models::Board>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::service::Str boardID), \
    (ctx, owner, repo, boardID), "board view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::BoardItem>>, Items, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::service::Str boardID, ::kov::models::BoardItemListOptions opts), \
    (ctx, owner, repo, boardID, opts), "board items") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Board>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::BoardListOptions opts), \
    (ctx, owner, repo, opts), "board list") \
  X(::kov::core::Error, MoveItem, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::service::Str boardID, ::kov::service::Str itemID, ::kov::models::BoardMoveOptions opts), \
    (ctx, owner, repo, boardID, itemID, opts), "board move")

// Boards are addressed by a string boardID inside owner and repo, and items inside a board by a
// string itemID, while AddIssue names the issue by its integer number.
class BoardService {
 public:
  virtual ~BoardService() = default;
  // Expands to five members: AddIssue, Get, Items, List and MoveItem; only Items, List and
  // MoveItem take an options record, each placed last.
  KOV_BOARD_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::CIService
#define KOV_CI_SERVICE_OPERATIONS(X) \
  X(::kov::core::Error, Cancel, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t pipelineID), \
    (ctx, owner, repo, pipelineID), "pipeline cancel") \
  X(::kov::core::Result<::kov::models::Pipeline>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t pipelineID), \
    (ctx, owner, repo, pipelineID), "pipeline view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Pipeline>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::PipelineListOptions opts), \
    (ctx, owner, repo, opts), "pipeline list") \
  X(::kov::core::Result<std::string>, Logs, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t pipelineID), \
    (ctx, owner, repo, pipelineID), "pipeline logs") \
  X(::kov::core::Result<::kov::models::Pipeline>, Retry, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t pipelineID), \
    (ctx, owner, repo, pipelineID), "pipeline retry") \
  X(::kov::core::Result<::kov::models::Pipeline>, Status, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str ref), \
    (ctx, owner, repo, ref), "pipeline status") \
  X(::kov::core::Result<::kov::models::Pipeline>, Trigger, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str ref), \
    (ctx, owner, repo, ref), "pipeline trigger")

// Pipelines are named by an int64 pipelineID, except Status and Trigger, which take a ref string
// instead; Logs gives back the whole log as one string.
class CIService {
 public:
  virtual ~CIService() = default;
  // Expands to seven members, from Cancel to Trigger; Get, Retry, Status and Trigger all answer
  // with a single Pipeline record.
  KOV_CI_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::GistService
#define KOV_GIST_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::Gist>, Create, \
    (const ::kov::core::Context& ctx, ::kov::models::GistCreateOptions opts), (ctx, opts), "gist create") \
  X(::kov::core::Error, Delete, (const ::kov::core::Context& ctx, ::kov::service::Str gistID), (ctx, gistID), \
    "gist delete") \
  X(::kov::core::Result<::kov::models::Gist>, Get, (const ::kov::core::Context& ctx, ::kov::service::Str gistID), \
    (ctx, gistID), "gist view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Gist>>, List, \
    (const ::kov::core::Context& ctx, ::kov::models::GistListOptions opts), (ctx, opts), "gist list")

// Not repository-scoped: gists are addressed by a string gistID alone, and Create and List take
// only the context and an options record.
class GistService {
 public:
  virtual ~GistService() = default;
  // Expands to four members: Create, Delete, Get and List.
  KOV_GIST_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// What issues and pull requests share: comments, closing and reopening.
// `Item` names the item in the labels ("pull request", "issue").
#define KOV_ITEM_DISCUSSION_OPERATIONS(X, Item) \
  X(::kov::core::Result<::kov::models::Comment>, AddComment, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     ::kov::service::Str body), \
    (ctx, owner, repo, number, body), Item " comment") \
  X(::kov::core::Error, Close, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), Item " close") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Comment>>, Comments, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), Item " comments") \
  X(::kov::core::Error, Reopen, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), Item " reopen")

// service::IssueService
#define KOV_ISSUE_SERVICE_OPERATIONS(X) \
  KOV_ITEM_DISCUSSION_OPERATIONS(X, "issue") \
  X(::kov::core::Result<::kov::models::Issue>, Create, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::IssueCreateOptions opts), \
    (ctx, owner, repo, opts), "issue create") \
  X(::kov::core::Result<::kov::models::Issue>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), "issue view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Issue>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::IssueListOptions opts), \
    (ctx, owner, repo, opts), "issue list") \
  X(::kov::core::Error, SetAssignees, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     std::vector<std::string> users), \
    (ctx, owner, repo, number, users), "issue assignees update") \
  X(::kov::core::Error, SetLabels, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     std::vector<std::string> labels), \
    (ctx, owner, repo, number, labels), "issue labels update") \
  X(::kov::core::Result<::kov::models::Issue>, Update, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     ::kov::models::IssueCreateOptions opts), \
    (ctx, owner, repo, number, opts), "issue edit")

// Its first four members, AddComment, Close, Comments and Reopen, come from
// KOV_ITEM_DISCUSSION_OPERATIONS with labels beginning "issue", e.g. "issue close". SetAssignees
// and SetLabels take their whole list of names as a vector by value, and Update reuses
// IssueCreateOptions rather than a record of its own.
class IssueService {
 public:
  virtual ~IssueService() = default;
  // Ten members in all: the four shared discussion members first, then Create, Get, List,
  // SetAssignees, SetLabels and Update.
  KOV_ISSUE_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::LabelService
#define KOV_LABEL_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::Label>, Create, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::LabelCreateOptions opts), \
    (ctx, owner, repo, opts), "label create") \
  X(::kov::core::Error, Delete, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str name), \
    (ctx, owner, repo, name), "label delete") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Label>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "label list")

// Labels are named by string in Delete. List takes no options record, so it has no parameters for
// filtering or paging.
class LabelService {
 public:
  virtual ~LabelService() = default;
  // Expands to three members: Create, Delete and List.
  KOV_LABEL_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::OrgService
#define KOV_ORG_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::Organization>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str name), (ctx, name), "organization view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Organization>>, List, \
    (const ::kov::core::Context& ctx, ::kov::models::OrgListOptions opts), (ctx, opts), "organization list")

// Organisation level: Get takes only an organisation name and List only an options record, with no
// owner or repository.
class OrgService {
 public:
  virtual ~OrgService() = default;
  // Expands to two members: Get and List.
  KOV_ORG_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::PRService
#define KOV_PR_SERVICE_OPERATIONS(X) \
  KOV_ITEM_DISCUSSION_OPERATIONS(X, "pull request") \
  X(::kov::core::Result<::kov::models::PullRequest>, Create, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::PRCreateOptions opts), \
    (ctx, owner, repo, opts), "pull request create") \
  X(::kov::core::Result<std::string>, Diff, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), "pull request diff") \
  X(::kov::core::Result<::kov::models::PullRequest>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number), \
    (ctx, owner, repo, number), "pull request view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::PullRequest>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::PRListOptions opts), \
    (ctx, owner, repo, opts), "pull request list") \
  X(::kov::core::Error, Merge, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     ::kov::models::PRMergeOptions opts), \
    (ctx, owner, repo, number, opts), "pull request merge") \
  X(::kov::core::Error, RequestReview, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     std::vector<std::string> reviewers), \
    (ctx, owner, repo, number, reviewers), "pull request review request") \
  X(::kov::core::Result<::kov::models::PullRequest>, Update, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, std::int64_t number, \
     ::kov::models::PRCreateOptions opts), \
    (ctx, owner, repo, number, opts), "pull request edit")

// Shares the four discussion members with IssueService under labels beginning "pull request", e.g.
// "pull request comment". Diff returns its text as a plain string, and Update takes
// PRCreateOptions just as Create does.
class PRService {
 public:
  virtual ~PRService() = default;
  // Eleven members in all: the four discussion members, then Create, Diff, Get, List, Merge,
  // RequestReview and Update.
  KOV_PR_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::ReleaseService
#define KOV_RELEASE_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::Release>, Create, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::ReleaseCreateOptions opts), \
    (ctx, owner, repo, opts), "release create") \
  X(::kov::core::Error, Delete, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str tag), \
    (ctx, owner, repo, tag), "release delete") \
  X(::kov::core::Error, DownloadAsset, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str tag, \
     ::kov::service::Str assetName, ::kov::service::Str destPath), \
    (ctx, owner, repo, tag, assetName, destPath), "release asset download") \
  X(::kov::core::Result<::kov::models::Release>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str tag), \
    (ctx, owner, repo, tag), "release view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Release>>, List, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::ReleaseListOptions opts), \
    (ctx, owner, repo, opts), "release list")

// Releases are addressed by their tag string. DownloadAsset answers with only an Error and takes
// the asset's name and a destination path from the caller.
class ReleaseService {
 public:
  virtual ~ReleaseService() = default;
  // Expands to five members: Create, Delete, DownloadAsset, Get and List.
  KOV_RELEASE_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::RepoService. Fork: an empty organisation forks into the
// authenticated user's own account.
#define KOV_REPO_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::core::List<::kov::models::User>>, Contributors, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "repository contributors") \
  X(::kov::core::Result<::kov::models::Repository>, Create, \
    (const ::kov::core::Context& ctx, ::kov::models::RepoCreateOptions opts), (ctx, opts), "repository create") \
  X(::kov::core::Error, Delete, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "repository delete") \
  X(::kov::core::Result<::kov::models::Repository>, Fork, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, ::kov::service::Str org), \
    (ctx, owner, repo, org), "repository fork") \
  X(::kov::core::Result<::kov::models::Repository>, Get, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "repository view") \
  X(::kov::core::Result<::kov::core::List<::kov::models::Repository>>, List, \
    (const ::kov::core::Context& ctx, ::kov::models::RepoListOptions opts), (ctx, opts), "repository list") \
  X(::kov::core::Error, SetTopics, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     std::vector<std::string> topics), \
    (ctx, owner, repo, topics), "repository topics update") \
  X(::kov::core::Result<::kov::core::List<std::string>>, Topics, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "repository topics")

// Create and List are not repository-scoped and take only an options record. Topics returns a List
// of plain strings, and SetTopics takes the whole topic list as a vector by value.
class RepoService {
 public:
  virtual ~RepoService() = default;
  // Expands to eight members, from Contributors to Topics, in list order.
  KOV_REPO_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::SSHKeyService
#define KOV_SSH_KEY_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::SSHKey>, Add, \
    (const ::kov::core::Context& ctx, ::kov::models::SSHKeyAddOptions opts), (ctx, opts), "SSH key add") \
  X(::kov::core::Error, Delete, (const ::kov::core::Context& ctx, std::int64_t keyID), (ctx, keyID), \
    "SSH key delete") \
  X(::kov::core::Result<::kov::core::List<::kov::models::SSHKey>>, List, (const ::kov::core::Context& ctx), (ctx), \
    "SSH key list")

// No member is repository-scoped: Add takes an options record, Delete a numeric keyID, and List
// only the context.
class SSHKeyService {
 public:
  virtual ~SSHKeyService() = default;
  // Expands to three members: Add, Delete and List.
  KOV_SSH_KEY_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::UserService. Me: the authenticated user.
#define KOV_USER_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::User>, Get, (const ::kov::core::Context& ctx, ::kov::service::Str login), \
    (ctx, login), "user view") \
  X(::kov::core::Result<::kov::models::User>, Me, (const ::kov::core::Context& ctx), (ctx), "current user")

// Get looks a user up by login; Me takes no name at all.
class UserService {
 public:
  virtual ~UserService() = default;
  // Expands to two members: Get and Me.
  KOV_USER_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// service::RepoMirrorService, push mirrors: offered by some repository
// services besides RepoService. Callers find it with AsRepoMirrorService on
// the service from Repo(). SyncMirror asks the platform to push all mirrors
// now.
#define KOV_REPO_MIRROR_SERVICE_OPERATIONS(X) \
  X(::kov::core::Result<::kov::models::RepoMirror>, CreatePushMirror, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::RepoMirrorCreateOptions opts), \
    (ctx, owner, repo, opts), "push mirror create") \
  X(::kov::core::Error, DeletePushMirror, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::service::Str remoteName), \
    (ctx, owner, repo, remoteName), "push mirror delete") \
  X(::kov::core::Result<::kov::core::List<::kov::models::RepoMirror>>, ListPushMirrors, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo, \
     ::kov::models::RepoMirrorListOptions opts), \
    (ctx, owner, repo, opts), "push mirror list") \
  X(::kov::core::Error, SyncMirror, \
    (const ::kov::core::Context& ctx, ::kov::service::Str owner, ::kov::service::Str repo), (ctx, owner, repo), \
    "mirror sync")

// Kept as a separate base rather than inside RepoService, so a repository adapter offers mirrors
// only by also deriving from this class. AsRepoMirrorService relies on that second base being
// present on the same object.
class RepoMirrorService {
 public:
  virtual ~RepoMirrorService() = default;
  // Expands to four members: CreatePushMirror, DeletePushMirror, ListPushMirrors and SyncMirror.
  KOV_REPO_MIRROR_SERVICE_OPERATIONS(KOV_SERVICE_PURE_)
};

// One connected adapter.
class Platform {
 public:
  // Virtual so that destroying a concrete adapter through a Platform pointer runs the adapter's
  // destructor.
  virtual ~Platform() = default;
  // Each service accessor returns shared ownership, so a caller may keep the service it got for as
  // long as it holds the pointer.
  virtual std::shared_ptr<AuthService> Auth() = 0;
  virtual std::shared_ptr<BoardService> Board() = 0;
  // The object handed to AsCILogStreamer when a caller wants streamed logs.
  virtual std::shared_ptr<CIService> CI() = 0;
  // Capabilities, Host and Type return plain values rather than services.
  virtual models::Capabilities Capabilities() = 0;
  virtual std::shared_ptr<GistService> Gist() = 0;
  virtual std::string Host() = 0;
  virtual std::shared_ptr<IssueService> Issue() = 0;
  virtual std::shared_ptr<LabelService> Label() = 0;
  virtual std::shared_ptr<OrgService> Org() = 0;
  virtual std::shared_ptr<PRService> PR() = 0;
  virtual std::shared_ptr<ReleaseService> Release() = 0;
  // The object handed to AsRepoMirrorService when a caller wants push mirrors.
  virtual std::shared_ptr<RepoService> Repo() = 0;
  virtual std::shared_ptr<SSHKeyService> SSHKey() = 0;
  virtual models::PlatformType Type() = 0;
  virtual std::shared_ptr<UserService> User() = 0;
};

// CI services that hand a job's log over as it downloads, so that a large
// log is never held whole. Callers find it with AsCILogStreamer on the
// service from CI().
class CILogStreamer {
 public:
  // Virtual for the same reason as the service interfaces: deletion through this base reaches the
  // concrete class.
  virtual ~CILogStreamer() = default;
  // Takes a job's ID, where CIService::Logs takes a pipelineID. sink receives each chunk as a
  // string_view and answers with an Error; CollectLogs copies each chunk at once rather than
  // keeping the view.
  virtual Error StreamLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID,
                           const std::function<Error(std::string_view chunk)>& sink) = 0;

  // The whole log as one text, as StreamLogs hands it over (a streaming
  // service's Logs).
  Result<std::string> CollectLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID) {
    // Grows with every chunk, so here, unlike with a sink of the caller's own, the whole log does
    // end up in memory.
    std::string text;
    // The lambda captures text by reference; it is used only during this call, so the reference
    // stays valid.
    Error err = StreamLogs(ctx, owner, repo, jobID, [&](std::string_view chunk) {
      text.append(chunk);
      // This sink never fails: it always returns a default-constructed Error.
      return Error();
    });
    // On failure any text gathered so far is dropped and only the error comes back; e.g. a failure
    // after two chunks yields no text at all.
    if (err) return err;
    // The gathered text becomes a successful Result<std::string>.
    return text;
  }
};

// Null when ci is null or when its object does not derive from CILogStreamer. On success the
// result shares ownership with ci, so both point at one object.
inline std::shared_ptr<CILogStreamer> AsCILogStreamer(const std::shared_ptr<CIService>& ci) {
  return std::dynamic_pointer_cast<CILogStreamer>(ci);
}

// The run-time check for push mirrors: the same repository service object,
// seen as a RepoMirrorService, or null when it offers none.
inline std::shared_ptr<RepoMirrorService> AsRepoMirrorService(const std::shared_ptr<RepoService>& repo) {
  // A cross-cast from RepoService to the unrelated base RepoMirrorService. It succeeds only when
  // the concrete adapter derives from both classes, and the result shares ownership with repo.
  return std::dynamic_pointer_cast<RepoMirrorService>(repo);
}

}  // namespace kov::service
