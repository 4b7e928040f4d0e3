/*
 * Defines the platform-neutral records that adapters fill and that the printers read through each
 * record's Fields(). Larger records embed smaller ones by value or in lists: an Issue carries its
 * author User, assignee Users, Labels and an optional Milestone, and a Pipeline carries its Jobs,
 * and each nested type brings its own Fields(). Every record pairs its field list with kRecordName
 * and a defaulted equality that compares all members in declaration order, nested records
 * included. The descriptions differ by record: User, Label, Milestone and Comment give JSON names
 * through Json(), the board records give names through Key() and mark most fields OmitEmpty(), and
 * the rest give only the field name.
 */
#pragma once
// The plain records every platform's data is converted into. Field order is
// declaration order and matters: the printers write fields in this order.
// Each record describes its fields once in Fields(), a template so that the
// tuple it builds is made only in the files that walk records (the
// printers), not in every file that includes this header.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/describe.hpp"
#include "core/duration.hpp"
#include "core/list.hpp"
#include "core/opt.hpp"
#include "core/time.hpp"
#include "models/types.hpp"

namespace kov::models {

using core::Field;
using core::List;
using core::Opt;
using core::Time;
using OptTime = std::optional<core::Time>;

// Embedded by value as the Author of Comment, Issue, PullRequest, Release and Gist, and in lists
// as assignees and reviewers; a default User holds ID 0 and empty strings.
struct User {
  std::int64_t ID = 0;
  std::string Login;
  std::string Name;
  std::string Email;
  std::string AvatarURL;
  std::string URL;
  bool IsAdmin = false;

  // Equals the type name, as kRecordName does in every record here; keep the two equal when
  // renaming a record.
  static constexpr std::string_view kRecordName = "User";
  template <int = 0>
  static constexpr auto Fields() {
    // Seven entries, one per member in declaration order; a member added to User but not listed
    // here is not described to anything that walks Fields().
    return std::make_tuple(Field("ID", &User::ID).Json("id"), Field("Login", &User::Login).Json("login"),
                           Field("Name", &User::Name).Json("name"), Field("Email", &User::Email).Json("email"),
                           Field("AvatarURL", &User::AvatarURL).Json("avatar_url"),
                           Field("URL", &User::URL).Json("url"), Field("IsAdmin", &User::IsAdmin).Json("is_admin"));
  }
  // Compares all seven members in order, so two Users with the same ID but a different Login are
  // unequal.
  friend bool operator==(const User&, const User&) = default;
};

// Held in lists by Issue and PullRequest; Color is kept as whatever text the filler gives, with no
// format checked here.
struct Label {
  std::int64_t ID = 0;
  std::string Name;
  std::string Color;
  std::string Description;

  static constexpr std::string_view kRecordName = "Label";
  template <int = 0>
  static constexpr auto Fields() {
    return std::make_tuple(Field("ID", &Label::ID).Json("id"), Field("Name", &Label::Name).Json("name"),
                           Field("Color", &Label::Color).Json("color"),
                           Field("Description", &Label::Description).Json("description"));
  }
  friend bool operator==(const Label&, const Label&) = default;
};

struct Milestone {
  std::int64_t ID = 0;
  std::int64_t Number = 0;
  std::string Title;
  std::string Description;
  // Plain text rather than IssueState, so its values are whatever the filler stores.
  std::string State;
  std::int64_t OpenIssues = 0;
  std::int64_t ClosedIssues = 0;
  // Optional, so a milestone without a due date holds no Time at all rather than a zero Time.
  OptTime DueDate;
  std::string URL;

  static constexpr std::string_view kRecordName = "Milestone";
  template <int = 0>
  static constexpr auto Fields() {
    return std::make_tuple(
        Field("ID", &Milestone::ID).Json("id"), Field("Number", &Milestone::Number).Json("number"),
        Field("Title", &Milestone::Title).Json("title"),
        Field("Description", &Milestone::Description).Json("description"),
        Field("State", &Milestone::State).Json("state"), Field("OpenIssues", &Milestone::OpenIssues).Json("open_issues"),
        Field("ClosedIssues", &Milestone::ClosedIssues).Json("closed_issues"),
        Field("DueDate", &Milestone::DueDate).Json("due_date"), Field("URL", &Milestone::URL).Json("url"));
  }
  friend bool operator==(const Milestone&, const Milestone&) = default;
};

struct Comment {
  std::int64_t ID = 0;
  std::string Body;
  // A full User copy, so comparing two Comments also compares their authors' seven fields.
  User Author;
  // CreatedAt and UpdatedAt are plain Time values that are always present, unlike the optional
  // times of other records.
  Time CreatedAt;
  Time UpdatedAt;
  std::string URL;
  bool IsSystem = false;

  static constexpr std::string_view kRecordName = "Comment";
  template <int = 0>
  static constexpr auto Fields() {
    return std::make_tuple(Field("ID", &Comment::ID).Json("id"), Field("Body", &Comment::Body).Json("body"),
                           Field("Author", &Comment::Author).Json("author"),
                           Field("CreatedAt", &Comment::CreatedAt).Json("created_at"),
                           Field("UpdatedAt", &Comment::UpdatedAt).Json("updated_at"),
                           Field("URL", &Comment::URL).Json("url"),
                           Field("IsSystem", &Comment::IsSystem).Json("is_system"));
  }
  friend bool operator==(const Comment&, const Comment&) = default;
};

// FullName is stored beside Owner and Name; nothing here derives one from the others, so each must
// be filled on its own.
struct Repository {
  std::int64_t ID = 0;
  std::string Owner;
  std::string Name;
  std::string FullName;
  std::string Description;
  std::string URL;
  std::string CloneURL;
  std::string SSHURL;
  std::string DefaultBranch;
  std::string Language;
  std::int64_t Stars = 0;
  std::int64_t Forks = 0;
  std::int64_t OpenIssues = 0;
  bool IsPrivate = false;
  bool IsFork = false;
  bool IsArchived = false;
  bool IsMirror = false;
  List<std::string> Topics;
  std::string License;
  // Parent has Repository's own type while Repository is still incomplete, so Opt must accept an
  // incomplete type; the defaulted equality then compares parents too, recursively along the chain
  // of parents.
  Opt<Repository> Parent;
  Time CreatedAt;
  Time UpdatedAt;
  // The PlatformType whose DisplayName gives Unknown for identifiers other than the five it knows.
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Repository";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Repository;
    // Twenty-three entries, one per member in declaration order, with no Json() names, unlike User
    // through Comment.
    return std::make_tuple(
        Field("ID", &R::ID), Field("Owner", &R::Owner), Field("Name", &R::Name), Field("FullName", &R::FullName),
        Field("Description", &R::Description), Field("URL", &R::URL), Field("CloneURL", &R::CloneURL),
        Field("SSHURL", &R::SSHURL), Field("DefaultBranch", &R::DefaultBranch), Field("Language", &R::Language),
        Field("Stars", &R::Stars), Field("Forks", &R::Forks), Field("OpenIssues", &R::OpenIssues),
        Field("IsPrivate", &R::IsPrivate), Field("IsFork", &R::IsFork), Field("IsArchived", &R::IsArchived),
        Field("IsMirror", &R::IsMirror), Field("Topics", &R::Topics), Field("License", &R::License),
        Field("Parent", &R::Parent), Field("CreatedAt", &R::CreatedAt), Field("UpdatedAt", &R::UpdatedAt),
        Field("Platform", &R::Platform));
  }
  friend bool operator==(const Repository&, const Repository&) = default;
};

struct Issue {
  std::int64_t ID = 0;
  std::int64_t Number = 0;
  std::string Title;
  std::string Body;
  IssueState State;
  User Author;
  // Lists of full User copies; order is kept as filled and takes part in equality.
  List<User> Assignees;
  List<models::Label> Labels;
  // The type is written as models::Milestone because this member takes the same name; after it,
  // Milestone inside Issue refers to the member, and an unqualified type name would change meaning
  // within the class.
  Opt<models::Milestone> Milestone;
  std::int64_t CommentCount = 0;
  bool IsPR = false;
  std::string URL;
  Time CreatedAt;
  Time UpdatedAt;
  // Optional, so an issue without a close time carries none rather than a zero Time.
  OptTime ClosedAt;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Issue";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Issue;
    // Sixteen entries matching the sixteen members in declaration order.
    return std::make_tuple(Field("ID", &R::ID), Field("Number", &R::Number), Field("Title", &R::Title),
                           Field("Body", &R::Body), Field("State", &R::State), Field("Author", &R::Author),
                           Field("Assignees", &R::Assignees), Field("Labels", &R::Labels),
                           Field("Milestone", &R::Milestone), Field("CommentCount", &R::CommentCount),
                           Field("IsPR", &R::IsPR), Field("URL", &R::URL), Field("CreatedAt", &R::CreatedAt),
                           Field("UpdatedAt", &R::UpdatedAt), Field("ClosedAt", &R::ClosedAt),
                           Field("Platform", &R::Platform));
  }
  friend bool operator==(const Issue&, const Issue&) = default;
};

// Follows Issue's layout, adding branch names, reviewers, draft and mergeable state, diff counts
// and two optional end times; Milestone is qualified for the same name-reuse reason as in Issue.
struct PullRequest {
  std::int64_t ID = 0;
  std::int64_t Number = 0;
  std::string Title;
  std::string Body;
  PRState State;
  std::string SourceBranch;
  std::string TargetBranch;
  User Author;
  List<User> Assignees;
  List<User> Reviewers;
  List<models::Label> Labels;
  Opt<models::Milestone> Milestone;
  bool IsDraft = false;
  // Plain text, not an enumeration; its values are whatever the filler stores.
  std::string MergeableState;
  // Additions through CommitCount default to 0, so a count the filler never set is
  // indistinguishable from a real zero.
  std::int64_t Additions = 0;
  std::int64_t Deletions = 0;
  std::int64_t ChangedFiles = 0;
  std::int64_t CommitCount = 0;
  std::string URL;
  Time CreatedAt;
  Time UpdatedAt;
  // MergedAt and ClosedAt are separate optionals, so either, both or neither may be present.
  OptTime MergedAt;
  OptTime ClosedAt;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "PullRequest";
  template <int = 0>
  static constexpr auto Fields() {
    using R = PullRequest;
    // Twenty-four entries, one per member in declaration order.
    return std::make_tuple(
        Field("ID", &R::ID), Field("Number", &R::Number), Field("Title", &R::Title), Field("Body", &R::Body),
        Field("State", &R::State), Field("SourceBranch", &R::SourceBranch), Field("TargetBranch", &R::TargetBranch),
        Field("Author", &R::Author), Field("Assignees", &R::Assignees), Field("Reviewers", &R::Reviewers),
        Field("Labels", &R::Labels), Field("Milestone", &R::Milestone), Field("IsDraft", &R::IsDraft),
        Field("MergeableState", &R::MergeableState), Field("Additions", &R::Additions),
        Field("Deletions", &R::Deletions), Field("ChangedFiles", &R::ChangedFiles),
        Field("CommitCount", &R::CommitCount), Field("URL", &R::URL), Field("CreatedAt", &R::CreatedAt),
        Field("UpdatedAt", &R::UpdatedAt), Field("MergedAt", &R::MergedAt), Field("ClosedAt", &R::ClosedAt),
        Field("Platform", &R::Platform));
  }
  friend bool operator==(const PullRequest&, const PullRequest&) = default;
};

// Has no Platform member; when held in Release.Assets, the platform is the enclosing Release's.
struct ReleaseAsset {
  std::int64_t ID = 0;
  std::string Name;
  std::int64_t Size = 0;
  std::string DownloadURL;
  std::string ContentType;
  std::int64_t DownloadCount = 0;
  // Plain Time, always present, unlike the optional PublishedAt of Release.
  Time CreatedAt;

  static constexpr std::string_view kRecordName = "ReleaseAsset";
  template <int = 0>
  static constexpr auto Fields() {
    using R = ReleaseAsset;
    return std::make_tuple(Field("ID", &R::ID), Field("Name", &R::Name), Field("Size", &R::Size),
                           Field("DownloadURL", &R::DownloadURL), Field("ContentType", &R::ContentType),
                           Field("DownloadCount", &R::DownloadCount), Field("CreatedAt", &R::CreatedAt));
  }
  friend bool operator==(const ReleaseAsset&, const ReleaseAsset&) = default;
};

struct Release {
  std::int64_t ID = 0;
  std::string TagName;
  std::string Name;
  std::string Body;
  bool IsDraft = false;
  bool IsPrerelease = false;
  // Records of files already attached to the release, whereas ReleaseCreateOptions.Assets are
  // local file paths to upload.
  List<ReleaseAsset> Assets;
  User Author;
  std::string URL;
  Time CreatedAt;
  // Optional while CreatedAt is not, so a release can exist without a publish time.
  OptTime PublishedAt;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Release";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Release;
    return std::make_tuple(Field("ID", &R::ID), Field("TagName", &R::TagName), Field("Name", &R::Name),
                           Field("Body", &R::Body), Field("IsDraft", &R::IsDraft),
                           Field("IsPrerelease", &R::IsPrerelease), Field("Assets", &R::Assets),
                           Field("Author", &R::Author), Field("URL", &R::URL), Field("CreatedAt", &R::CreatedAt),
                           Field("PublishedAt", &R::PublishedAt), Field("Platform", &R::Platform));
  }
  friend bool operator==(const Release&, const Release&) = default;
};

// Has no Platform member; inside Pipeline.Jobs the Pipeline's Platform applies.
struct Job {
  std::int64_t ID = 0;
  std::string Name;
  CIStatus Status;
  std::string Stage;
  std::string URL;
  // A core::Duration member kept separate from StartedAt and FinishedAt; nothing here computes it
  // from them.
  core::Duration Duration;
  // StartedAt and FinishedAt are optional, so a job that has not started or not finished can leave
  // them absent.
  OptTime StartedAt;
  OptTime FinishedAt;
  std::string RunnerName;

  static constexpr std::string_view kRecordName = "Job";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Job;
    return std::make_tuple(Field("ID", &R::ID), Field("Name", &R::Name), Field("Status", &R::Status),
                           Field("Stage", &R::Stage), Field("URL", &R::URL), Field("Duration", &R::Duration),
                           Field("StartedAt", &R::StartedAt), Field("FinishedAt", &R::FinishedAt),
                           Field("RunnerName", &R::RunnerName));
  }
  friend bool operator==(const Job&, const Job&) = default;
};

struct Pipeline {
  std::int64_t ID = 0;
  std::string Name;
  CIStatus Status;
  std::string Ref;
  std::string SHA;
  std::string URL;
  std::string Event;
  core::Duration Duration;
  // Nested Job records, so comparing two Pipelines compares every Job in order.
  List<Job> Jobs;
  Time CreatedAt;
  OptTime StartedAt;
  OptTime FinishedAt;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Pipeline";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Pipeline;
    // Thirteen entries matching the thirteen members in declaration order.
    return std::make_tuple(Field("ID", &R::ID), Field("Name", &R::Name), Field("Status", &R::Status),
                           Field("Ref", &R::Ref), Field("SHA", &R::SHA), Field("URL", &R::URL),
                           Field("Event", &R::Event), Field("Duration", &R::Duration), Field("Jobs", &R::Jobs),
                           Field("CreatedAt", &R::CreatedAt), Field("StartedAt", &R::StartedAt),
                           Field("FinishedAt", &R::FinishedAt), Field("Platform", &R::Platform));
  }
  friend bool operator==(const Pipeline&, const Pipeline&) = default;
};

struct GistFile {
  std::string Filename;
  std::string Content;
  std::string Language;
  // Stored on its own beside Content; nothing here derives it, so Size can differ from Content's
  // length.
  std::int64_t Size = 0;
  std::string RawURL;

  static constexpr std::string_view kRecordName = "GistFile";
  template <int = 0>
  static constexpr auto Fields() {
    using R = GistFile;
    return std::make_tuple(Field("Filename", &R::Filename), Field("Content", &R::Content),
                           Field("Language", &R::Language), Field("Size", &R::Size), Field("RawURL", &R::RawURL));
  }
  friend bool operator==(const GistFile&, const GistFile&) = default;
};

struct Gist {
  // Text here, as in the board records, while most other records use a 64-bit integer ID.
  std::string ID;
  std::string Description;
  bool IsPublic = false;
  // A list in the order filled, whereas GistCreateOptions.Files is a std::map and so iterates
  // sorted by file name.
  List<GistFile> Files;
  User Author;
  std::string URL;
  Time CreatedAt;
  Time UpdatedAt;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Gist";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Gist;
    return std::make_tuple(Field("ID", &R::ID), Field("Description", &R::Description),
                           Field("IsPublic", &R::IsPublic), Field("Files", &R::Files), Field("Author", &R::Author),
                           Field("URL", &R::URL), Field("CreatedAt", &R::CreatedAt),
                           Field("UpdatedAt", &R::UpdatedAt), Field("Platform", &R::Platform));
  }
  friend bool operator==(const Gist&, const Gist&) = default;
};

struct SSHKey {
  std::int64_t ID = 0;
  std::string Title;
  std::string Key;
  std::string Fingerprint;
  Time CreatedAt;
  // Optional, so a key never used carries no time at all.
  OptTime LastUsedAt;
  bool IsReadOnly = false;

  static constexpr std::string_view kRecordName = "SSHKey";
  template <int = 0>
  static constexpr auto Fields() {
    using R = SSHKey;
    return std::make_tuple(Field("ID", &R::ID), Field("Title", &R::Title), Field("Key", &R::Key),
                           Field("Fingerprint", &R::Fingerprint), Field("CreatedAt", &R::CreatedAt),
                           Field("LastUsedAt", &R::LastUsedAt), Field("IsReadOnly", &R::IsReadOnly));
  }
  friend bool operator==(const SSHKey&, const SSHKey&) = default;
};

struct Organization {
  std::int64_t ID = 0;
  std::string Name;
  // Name and DisplayName are separate texts; neither is filled from the other here.
  std::string DisplayName;
  std::string Description;
  std::string URL;
  std::string AvatarURL;
  std::int64_t MemberCount = 0;
  std::int64_t RepoCount = 0;
  Time CreatedAt;

  static constexpr std::string_view kRecordName = "Organization";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Organization;
    return std::make_tuple(Field("ID", &R::ID), Field("Name", &R::Name), Field("DisplayName", &R::DisplayName),
                           Field("Description", &R::Description), Field("URL", &R::URL),
                           Field("AvatarURL", &R::AvatarURL), Field("MemberCount", &R::MemberCount),
                           Field("RepoCount", &R::RepoCount), Field("CreatedAt", &R::CreatedAt));
  }
  friend bool operator==(const Organization&, const Organization&) = default;
};

// Has no Platform member; inside Board.Lists the Board's Platform applies.
struct BoardList {
  std::string ID;
  std::string Name;
  std::int64_t Position = 0;
  std::string LabelID;
  std::string LabelName;
  std::string ListType;
  std::int64_t IssueCount = 0;

  static constexpr std::string_view kRecordName = "BoardList";
  template <int = 0>
  static constexpr auto Fields() {
    using R = BoardList;
    // Uses Key() rather than Json(), and every field except ID and Name is marked OmitEmpty().
    return std::make_tuple(Field("ID", &R::ID).Key("id"), Field("Name", &R::Name).Key("name"),
                           Field("Position", &R::Position).Key("position").OmitEmpty(),
                           Field("LabelID", &R::LabelID).Key("label_id").OmitEmpty(),
                           Field("LabelName", &R::LabelName).Key("label_name").OmitEmpty(),
                           Field("ListType", &R::ListType).Key("list_type").OmitEmpty(),
                           Field("IssueCount", &R::IssueCount).Key("issue_count").OmitEmpty());
  }
  friend bool operator==(const BoardList&, const BoardList&) = default;
};

struct Board {
  std::string ID;
  std::int64_t Number = 0;
  std::string Name;
  std::string URL;
  // Nested BoardList records, compared in order by the defaulted equality.
  List<BoardList> Lists;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "Board";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Board;
    // Only ID and Name lack OmitEmpty(), so Number, URL, Lists and Platform are the
    // optional-looking fields of this record.
    return std::make_tuple(Field("ID", &R::ID).Key("id"), Field("Number", &R::Number).Key("number").OmitEmpty(),
                           Field("Name", &R::Name).Key("name"), Field("URL", &R::URL).Key("url").OmitEmpty(),
                           Field("Lists", &R::Lists).Key("lists").OmitEmpty(),
                           Field("Platform", &R::Platform).Key("platform").OmitEmpty());
  }
  friend bool operator==(const Board&, const Board&) = default;
};

// ID is text, and Number, Owner and Repo are separate members rather than one combined reference.
struct BoardItem {
  std::string ID;
  std::string Title;
  std::string URL;
  std::string Status;
  std::int64_t Number = 0;
  std::string Owner;
  std::string Repo;
  std::string ContentType;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "BoardItem";
  template <int = 0>
  static constexpr auto Fields() {
    using R = BoardItem;
    // ID and Title carry no OmitEmpty(); the other seven entries do.
    return std::make_tuple(Field("ID", &R::ID).Key("id"), Field("Title", &R::Title).Key("title"),
                           Field("URL", &R::URL).Key("url").OmitEmpty(),
                           Field("Status", &R::Status).Key("status").OmitEmpty(),
                           Field("Number", &R::Number).Key("number").OmitEmpty(),
                           Field("Owner", &R::Owner).Key("owner").OmitEmpty(),
                           Field("Repo", &R::Repo).Key("repo").OmitEmpty(),
                           Field("ContentType", &R::ContentType).Key("content_type").OmitEmpty(),
                           Field("Platform", &R::Platform).Key("platform").OmitEmpty());
  }
  friend bool operator==(const BoardItem&, const BoardItem&) = default;
};

// Has no password member, unlike RepoMirrorCreateOptions, whose RemotePassword is for one call
// only.
struct RepoMirror {
  std::string RemoteName;
  std::string RemoteAddress;
  std::string RepoName;
  std::string Direction;
  std::string Interval;
  bool SyncOnCommit = false;
  std::string LastError;
  // LastUpdate and Created are plain strings, not Time, so no time parsing or ordering applies to
  // them here.
  std::string LastUpdate;
  std::string Created;
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "RepoMirror";
  template <int = 0>
  static constexpr auto Fields() {
    using R = RepoMirror;
    // Ten entries matching the ten members in declaration order, with no key names given.
    return std::make_tuple(Field("RemoteName", &R::RemoteName), Field("RemoteAddress", &R::RemoteAddress),
                           Field("RepoName", &R::RepoName), Field("Direction", &R::Direction),
                           Field("Interval", &R::Interval), Field("SyncOnCommit", &R::SyncOnCommit),
                           Field("LastError", &R::LastError), Field("LastUpdate", &R::LastUpdate),
                           Field("Created", &R::Created), Field("Platform", &R::Platform));
  }
  friend bool operator==(const RepoMirror&, const RepoMirror&) = default;
};

struct AuthEntry {
  std::string Host;
  // A string, not the User record; after this member, User inside AuthEntry names the string.
  std::string User;
  PlatformType Platform;
  // Defaults to false, so an entry is inactive unless the filler sets it.
  bool Active = false;
  // A list in the order filled; equality compares it element by element.
  List<std::string> Scopes;

  static constexpr std::string_view kRecordName = "AuthEntry";
  template <int = 0>
  static constexpr auto Fields() {
    using R = AuthEntry;
    return std::make_tuple(Field("Host", &R::Host), Field("User", &R::User), Field("Platform", &R::Platform),
                           Field("Active", &R::Active), Field("Scopes", &R::Scopes));
  }
  friend bool operator==(const AuthEntry&, const AuthEntry&) = default;
};

// What an adapter can do; each adapter reports a fixed set.
struct Capabilities {
  // All seventeen flags default to false, so a default Capabilities claims no feature; members
  // such as User, Issue and Label shadow the record types only inside this struct.
  bool PR = false;
  bool Issue = false;
  bool Repo = false;
  bool CI = false;
  bool Release = false;
  bool Label = false;
  bool Auth = false;
  bool User = false;
  bool Org = false;
  bool SSHKey = false;
  bool Gist = false;
  bool Board = false;
  bool Draft = false;
  bool Review = false;
  bool CICancel = false;
  bool CIRetry = false;
  bool Fork = false;

  static constexpr std::string_view kRecordName = "Capabilities";
  template <int = 0>
  static constexpr auto Fields() {
    using R = Capabilities;
    // Seventeen entries matching the seventeen flags in declaration order.
    return std::make_tuple(Field("PR", &R::PR), Field("Issue", &R::Issue), Field("Repo", &R::Repo),
                           Field("CI", &R::CI), Field("Release", &R::Release), Field("Label", &R::Label),
                           Field("Auth", &R::Auth), Field("User", &R::User), Field("Org", &R::Org),
                           Field("SSHKey", &R::SSHKey), Field("Gist", &R::Gist), Field("Board", &R::Board),
                           Field("Draft", &R::Draft), Field("Review", &R::Review), Field("CICancel", &R::CICancel),
                           Field("CIRetry", &R::CIRetry), Field("Fork", &R::Fork));
  }
  // Two Capabilities are equal only when all seventeen flags match.
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// What detection finds for the working directory (the status command).
struct StatusInfo {
  std::string Owner;
  std::string Repo;
  std::string Remote;  // the git remote detection read
  // Defaults to whatever a default PlatformType holds; DisplayName turns any identifier it does
  // not know into Unknown.
  PlatformType Platform;

  static constexpr std::string_view kRecordName = "StatusInfo";
  template <int = 0>
  static constexpr auto Fields() {
    using R = StatusInfo;
    return std::make_tuple(Field("Owner", &R::Owner), Field("Repo", &R::Repo), Field("Remote", &R::Remote),
                           Field("Platform", &R::Platform));
  }
  // Compares Owner, Repo, Remote and Platform in that order.
  friend bool operator==(const StatusInfo&, const StatusInfo&) = default;
};

}  // namespace kov::models
