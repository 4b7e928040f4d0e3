#pragma once
// Platform kinds and state values.
#include <array>
#include <string>
#include <string_view>

#include "core/strkind.hpp"

namespace kov::models {

// The kind of hosting platform: "github", "gitlab", "gitea", "forgejo",
// "bitbucket"; detection also yields "unknown".
class PlatformType : public core::StrKind<PlatformType> {
 public:
  using StrKind::StrKind;
  // "GitHub", "GitLab", "Gitea", "Forgejo", "Bitbucket", else "Unknown".
  std::string DisplayName() const;
  // "Merge Request" for gitlab, "Pull Request" for everything else.
  std::string PRTerminology() const;
};

inline const PlatformType PlatformGitHub{"github"};
inline const PlatformType PlatformGitLab{"gitlab"};
inline const PlatformType PlatformGitea{"gitea"};
inline const PlatformType PlatformForgejo{"forgejo"};
inline const PlatformType PlatformBitbucket{"bitbucket"};
inline const PlatformType PlatformUnknown{"unknown"};

class IssueState : public core::StrKind<IssueState> {
 public:
  using StrKind::StrKind;
};
inline const IssueState IssueStateOpen{"open"};
inline const IssueState IssueStateClosed{"closed"};

class PRState : public core::StrKind<PRState> {
 public:
  using StrKind::StrKind;
};
inline const PRState PRStateOpen{"open"};
inline const PRState PRStateClosed{"closed"};
inline const PRState PRStateMerged{"merged"};

class CIStatus : public core::StrKind<CIStatus> {
 public:
  using StrKind::StrKind;
};
inline const CIStatus CIStatusPending{"pending"};
inline const CIStatus CIStatusRunning{"running"};
inline const CIStatus CIStatusSuccess{"success"};
inline const CIStatus CIStatusFailure{"failure"};
inline const CIStatus CIStatusCanceled{"canceled"};
inline const CIStatus CIStatusSkipped{"skipped"};

class MergeMethod : public core::StrKind<MergeMethod> {
 public:
  using StrKind::StrKind;
};
inline const MergeMethod MergeMethodMerge{"merge"};
inline const MergeMethod MergeMethodSquash{"squash"};
inline const MergeMethod MergeMethodRebase{"rebase"};

// The public service hosts.
inline constexpr std::string_view PublicGitHubHost = "github.com";
inline constexpr std::string_view PublicGitLabHost = "gitlab.com";
inline constexpr std::string_view PublicGiteaHost = "gitea.com";
inline constexpr std::string_view PublicForgejoHost = "codeberg.org";
inline constexpr std::string_view PublicBitbucketHost = "bitbucket.org";

// The names of the output formats, in order: table, json, yaml, xml, csv.
// The printers (output) serve them; the configuration checks
// defaults.output against them.
inline constexpr std::array<std::string_view, 5> OutputFormats = {"table", "json", "yaml", "xml", "csv"};

}  // namespace kov::models
