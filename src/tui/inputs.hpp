#pragma once
// The questions the terminal UI's actions ask: one prompt each, the answer
// cleaned and typed. A prompt that fails (the interrupt key, the end of
// input, a terminal error) gives "prompt cancelled: <cause>", keeping the
// cause so that an interrupt can still be told apart.
#include <cstdint>
#include <string>
#include <vector>

#include "authstore/auth_config.hpp"
#include "core/result.hpp"
#include "prompt/prompt.hpp"

namespace kov::tui {

// --- texts, returned trimmed ---
core::Result<std::string> AskForBoardID();
core::Result<std::string> AskForBoardItemID();
core::Result<std::string> AskForBoardLane();
core::Result<std::string> AskForOptionalText(const std::string& message);
core::Result<std::string> AskForRepoCreateName();
core::Result<std::string> AskForRepoCreateDescription();
core::Result<std::string> AskForRepoMirrorURL();
core::Result<std::string> AskForRepoMirrorRemoteName();
core::Result<std::string> AskForRepoMirrorInterval(const std::string& defaultInterval);
core::Result<std::string> AskForRepoOrg();
core::Result<std::string> AskForReleaseTag();
core::Result<std::string> AskForUserWithDefault(const std::string& defaultUser, bool required);
core::Result<std::string> AskForToken();
core::Result<std::string> AskForPassword();
core::Result<std::string> AskForConfigKey();
core::Result<std::string> AskForConfigValue();
core::Result<std::string> AskForTitle();
core::Result<std::string> AskForBody();
core::Result<std::string> AskForBranch(const std::string& kind);
core::Result<std::string> AskForOwnerRepo();
core::Result<std::string> AskForAssetName();
// Where a downloaded asset goes: "./<asset name>" in the working directory
// unless another path is typed.
core::Result<std::string> AskForAssetDestination(const std::string& assetName);
core::Result<std::string> AskForGistID();
core::Result<std::string> AskForGistDescription();
core::Result<std::string> AskForGistFilename();
core::Result<std::string> AskForGistContent();
core::Result<std::string> AskForLabelName();
core::Result<std::string> AskForLabelColor();
core::Result<std::string> AskForLabelDescription();
core::Result<std::string> AskForOrgName();
core::Result<std::string> AskForSSHKeyTitle();
core::Result<std::string> AskForSSHKeyValue();

// The keys AskForConfigKey completes: those of the six that begin with the
// text typed so far, in their order.
std::vector<std::string> configKeyCompletions(const std::string& typed);

// --- numbers: a sign is taken, surrounding blanks are dropped; an answer
// that is no number is refused ("invalid PR number: <cause>" and the like)
// and the question asked again ---
core::Result<std::int64_t> AskForPRNumber();
core::Result<std::int64_t> AskForIssueNumber();
core::Result<std::int64_t> AskForPipelineID();
core::Result<std::int64_t> AskForJobID();
core::Result<std::int64_t> AskForSSHKeyID();
// Trimmed, 1 or more: "invalid iteration count" otherwise (refused and
// asked again).
core::Result<int> AskForIterations(int defaultCount);

// --- comma-separated lists: pieces trimmed, empty ones dropped ---
core::Result<std::vector<std::string>> AskForReviewers();
core::Result<std::vector<std::string>> AskForLabels();
core::Result<std::vector<std::string>> AskForAssignees();

// --- yes/no ---
core::Result<bool> AskForRepoPrivate();
core::Result<bool> AskForRepoInitReadme();
core::Result<bool> AskForGistPublic();
core::Result<bool> AskForConfirm(const std::string& message, bool defaultYes);

// --- choices ---
core::Result<std::string> AskForPlatform();
// notes, when given, are shown beside the methods.
core::Result<std::string> AskForAuthMethod(const std::string& platformName, const std::vector<std::string>& methods,
                                           const std::string& defaultMethod, const std::vector<std::string>& notes = {});
core::Result<std::string> AskForHostFromList(const authstore::HostAuthMap* hosts);
core::Result<std::string> AskForUserFromList(const std::vector<std::string>& users);

// A host for a platform kind, the platform's public host when the answer is
// empty; a URL or a host with a path gives its host (and port).
core::Result<std::string> AskForHost(const std::string& platformKind);

// The path of an SSH private key, exactly as typed ("~/.ssh/id_rsa" by
// default).
core::Result<std::string> AskForPrivateKeyPath();

}  // namespace kov::tui
