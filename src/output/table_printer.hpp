#pragma once
// The human-readable printer and the default output format: detail blocks
// for single records, borderless tables for lists (with a "Showing" line for
// six of them), one sentence for an empty list, and one-line status notices
// that are coloured when the printer's colour flag is set.
#include <functional>
#include <memory>
#include <string>

#include "core/time.hpp"
#include "core/writer.hpp"
#include "output/printer.hpp"

namespace kov::output {

class TablePrinter : public Printer {
 public:
  TablePrinter(std::shared_ptr<core::Writer> w, bool color);

  // The clock that relative times ("5m ago") are measured against.
  void SetClock(std::function<core::Time()> now) { now_ = std::move(now); }

  void PrintComments(const List<models::Comment>& comments) override;
  void PrintError(const core::Error& err) override;
  void PrintGist(const models::Gist& gist) override;
  void PrintGistList(const List<models::Gist>& gists) override;
  void PrintIssue(const models::Issue& issue) override;
  void PrintIssueList(const List<models::Issue>& issues) override;
  void PrintLabel(const models::Label& label) override;
  void PrintLabelList(const List<models::Label>& labels) override;
  void PrintOrg(const models::Organization& org) override;
  void PrintOrgList(const List<models::Organization>& orgs) override;
  void PrintPR(const models::PullRequest& pr) override;
  void PrintPRList(const List<models::PullRequest>& prs) override;
  void PrintPipeline(const models::Pipeline& pipeline) override;
  void PrintPipelineList(const List<models::Pipeline>& pipelines) override;
  void PrintRelease(const models::Release& release) override;
  void PrintReleaseList(const List<models::Release>& releases) override;
  void PrintRepo(const models::Repository& repo) override;
  void PrintRepoList(const List<models::Repository>& repos) override;
  void PrintRepoMirror(const models::RepoMirror& mirror) override;
  void PrintRepoMirrorList(const List<models::RepoMirror>& mirrors) override;
  void PrintSSHKey(const models::SSHKey& key) override;
  void PrintSSHKeyList(const List<models::SSHKey>& keys) override;
  void PrintStatus(const models::StatusInfo& status) override;
  void PrintSuccess(const std::string& message) override;
  void PrintWarning(const std::string& message) override;

 private:
  void write(const std::string& text);
  void statusLine(std::string_view sgr, const std::string& line);
  std::string relative(const core::Time& t) const;

  std::shared_ptr<core::Writer> w_;
  bool color_;
  std::function<core::Time()> now_;
};

// "● Open", "● Closed", "● Merged"; any other state unchanged.
std::string StateSymbol(std::string_view state);
// "✓ Success", "✗ Failure", "◉ Running", "○ Pending", "⊘ Skipped",
// "⊘ Canceled"; any other status unchanged.
std::string StatusSymbol(std::string_view status);
// 2024-03-09 14:05:07 in the timestamp's own offset.
std::string DateTimeText(const core::Time& t);
// 2024-03-09 in the timestamp's own offset.
std::string DateText(const core::Time& t);
// "Just now" (under a minute, or in the future), "%dm ago", "%dh ago",
// "%dd ago" (under a week), else the date text.
std::string RelativeTime(const core::Time& t, const core::Time& now);

}  // namespace kov::output
