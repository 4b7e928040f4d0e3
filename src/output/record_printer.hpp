#pragma once
// The common frame of the machine-readable printers (JSON, YAML, XML, CSV):
// every record operation of Printer comes down to "print one record" or
// "print a list of records", and every notice to a status and a message.
// A printer derives from RecordPrinter<Itself> and provides
//
//   template <core::Record R> void printOne(const R& rec);
//   template <core::Record R> void printList(const List<R>& list);
//   void printNotice(std::string_view status, const std::string& message);
//
// The operations are instantiated once, in the printer's own source file
// (record_printer_impl.hpp; `template class RecordPrinter<P>;`).
#include <string>
#include <string_view>

#include "output/printer.hpp"

namespace kov::output {

template <class Derived>
class RecordPrinter : public Printer {
 public:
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
  Derived& self() { return static_cast<Derived&>(*this); }
};

}  // namespace kov::output
