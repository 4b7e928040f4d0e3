#pragma once
// The output interface: command handlers hand records to the Printer of
// their run, which writes them in the chosen format. No operation reports
// a failure.
#include <string>

#include "core/error.hpp"
#include "core/list.hpp"
#include "models/records.hpp"

namespace kov::output {

using core::List;

class Printer {
 public:
  virtual ~Printer() = default;
  virtual void PrintComments(const List<models::Comment>& comments) = 0;
  virtual void PrintError(const core::Error& err) = 0;
  virtual void PrintGist(const models::Gist& gist) = 0;
  virtual void PrintGistList(const List<models::Gist>& gists) = 0;
  virtual void PrintIssue(const models::Issue& issue) = 0;
  virtual void PrintIssueList(const List<models::Issue>& issues) = 0;
  virtual void PrintLabel(const models::Label& label) = 0;
  virtual void PrintLabelList(const List<models::Label>& labels) = 0;
  virtual void PrintOrg(const models::Organization& org) = 0;
  virtual void PrintOrgList(const List<models::Organization>& orgs) = 0;
  virtual void PrintPR(const models::PullRequest& pr) = 0;
  virtual void PrintPRList(const List<models::PullRequest>& prs) = 0;
  virtual void PrintPipeline(const models::Pipeline& pipeline) = 0;
  virtual void PrintPipelineList(const List<models::Pipeline>& pipelines) = 0;
  virtual void PrintRelease(const models::Release& release) = 0;
  virtual void PrintReleaseList(const List<models::Release>& releases) = 0;
  virtual void PrintRepo(const models::Repository& repo) = 0;
  virtual void PrintRepoList(const List<models::Repository>& repos) = 0;
  virtual void PrintRepoMirror(const models::RepoMirror& mirror) = 0;
  virtual void PrintRepoMirrorList(const List<models::RepoMirror>& mirrors) = 0;
  virtual void PrintSSHKey(const models::SSHKey& key) = 0;
  virtual void PrintSSHKeyList(const List<models::SSHKey>& keys) = 0;
  virtual void PrintStatus(const models::StatusInfo& status) = 0;
  virtual void PrintSuccess(const std::string& message) = 0;
  virtual void PrintWarning(const std::string& message) = 0;
};

}  // namespace kov::output
