#pragma once
// Options of the service operations, one record per operation. A zero value
// means the caller did not give the field; what then applies is the
// business of whoever fills or reads the record.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/describe.hpp"
#include "core/list.hpp"
#include "models/types.hpp"

namespace kov::models {

using Strings = core::List<std::string>;

struct RepoListOptions {
  std::string Owner;
  std::string Type;
  std::string Visibility;
  std::string Sort;
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
  std::optional<bool> Archived;
  std::optional<bool> Fork;
  std::string Language;
};

struct IssueListOptions {
  IssueState State;
  std::string Author;
  std::string Assignee;
  Strings Labels;
  std::string Search;
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
  std::string SortBy;
  std::string SortDir;
};

struct PRListOptions {
  PRState State;
  std::string Author;
  Strings Labels;
  std::string BaseBranch;
  std::string Search;
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
  std::string SortBy;
  std::string SortDir;
};

struct ReleaseListOptions {
  bool IncludeDrafts = false;
  bool IncludePrerelease = false;
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
};

struct PipelineListOptions {
  std::string Ref;
  CIStatus Status;
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
};

struct GistListOptions {
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
  std::optional<bool> Public;
};

struct OrgListOptions {
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
};

struct BoardListOptions {
  std::string Owner;
  std::string Repo;
  std::int64_t Limit = 0;
};

struct BoardItemListOptions {
  std::int64_t Limit = 0;
  std::string Query;
};

struct RepoMirrorListOptions {
  std::int64_t Limit = 0;
  std::int64_t Page = 0;
};

struct RepoCreateOptions {
  std::string Name;
  std::string Description;
  bool Private = false;
  bool InitReadme = false;
  std::string GitIgnoreTemplate;
  std::string LicenseTemplate;
  std::string Org;  // create under this organisation instead of the user
};

// Also the record of IssueService::Update.
struct IssueCreateOptions {
  std::string Title;
  std::string Body;
  Strings Labels;
  Strings Assignees;
  std::string Milestone;
};

// Also the record of PRService::Update.
struct PRCreateOptions {
  std::string Title;
  std::string Body;
  std::string SourceBranch;
  std::string TargetBranch;
  bool IsDraft = false;
  Strings Labels;
  Strings Assignees;
  Strings Reviewers;
  std::string Milestone;
};

struct PRMergeOptions {
  MergeMethod Method;
  std::string CommitMessage;
  bool DeleteBranch = false;  // delete the source branch after merging
};

struct ReleaseCreateOptions {
  std::string TagName;
  std::string Name;
  std::string Body;
  std::string Target;  // branch or commit the tag is made from
  bool IsDraft = false;
  bool IsPrerelease = false;
  Strings Assets;  // local files to upload
  bool GenerateNotes = false;
};

struct GistCreateOptions {
  std::string Description;
  bool Public = false;
  std::map<std::string, std::string> Files;  // file name -> content
};

struct LabelCreateOptions {
  std::string Name;
  std::string Color;
  std::string Description;

  static constexpr std::string_view kRecordName = "LabelCreateOptions";
  template <int = 0>
  static constexpr auto Fields() {
    using R = LabelCreateOptions;
    return std::make_tuple(core::Field("Name", &R::Name).Json("name"), core::Field("Color", &R::Color).Json("color"),
                           core::Field("Description", &R::Description).Json("description"));
  }
};

struct SSHKeyAddOptions {
  std::string Title;
  std::string Key;  // the public key text
};

struct BoardMoveOptions {
  std::string ListID;  // target lane
  std::string Status;  // target status name
};

struct RepoMirrorCreateOptions {
  std::string RemoteAddress;
  std::string RemoteUsername;
  std::string RemotePassword;  // for this one call only
  std::string Interval;
  bool SyncOnCommit = false;
};

}  // namespace kov::models
