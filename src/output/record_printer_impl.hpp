#pragma once
// Definitions of RecordPrinter's operations; included only by the source
// file of each printer, which instantiates them for its own class.
#include "output/record_printer.hpp"

namespace kov::output {

template <class D>
void RecordPrinter<D>::PrintComments(const List<models::Comment>& comments) {
  self().printList(comments);
}
template <class D>
void RecordPrinter<D>::PrintError(const core::Error& err) {
  self().printNotice("error", err.what());
}
template <class D>
void RecordPrinter<D>::PrintGist(const models::Gist& gist) {
  self().printOne(gist);
}
template <class D>
void RecordPrinter<D>::PrintGistList(const List<models::Gist>& gists) {
  self().printList(gists);
}
template <class D>
void RecordPrinter<D>::PrintIssue(const models::Issue& issue) {
  self().printOne(issue);
}
template <class D>
void RecordPrinter<D>::PrintIssueList(const List<models::Issue>& issues) {
  self().printList(issues);
}
template <class D>
void RecordPrinter<D>::PrintLabel(const models::Label& label) {
  self().printOne(label);
}
template <class D>
void RecordPrinter<D>::PrintLabelList(const List<models::Label>& labels) {
  self().printList(labels);
}
template <class D>
void RecordPrinter<D>::PrintOrg(const models::Organization& org) {
  self().printOne(org);
}
template <class D>
void RecordPrinter<D>::PrintOrgList(const List<models::Organization>& orgs) {
  self().printList(orgs);
}
template <class D>
void RecordPrinter<D>::PrintPR(const models::PullRequest& pr) {
  self().printOne(pr);
}
template <class D>
void RecordPrinter<D>::PrintPRList(const List<models::PullRequest>& prs) {
  self().printList(prs);
}
template <class D>
void RecordPrinter<D>::PrintStatus(const models::StatusInfo& status) {
  self().printOne(status);
}
template <class D>
void RecordPrinter<D>::PrintPipeline(const models::Pipeline& pipeline) {
  self().printOne(pipeline);
}
template <class D>
void RecordPrinter<D>::PrintPipelineList(const List<models::Pipeline>& pipelines) {
  self().printList(pipelines);
}
template <class D>
void RecordPrinter<D>::PrintRelease(const models::Release& release) {
  self().printOne(release);
}
template <class D>
void RecordPrinter<D>::PrintReleaseList(const List<models::Release>& releases) {
  self().printList(releases);
}
template <class D>
void RecordPrinter<D>::PrintRepo(const models::Repository& repo) {
  self().printOne(repo);
}
template <class D>
void RecordPrinter<D>::PrintRepoList(const List<models::Repository>& repos) {
  self().printList(repos);
}
template <class D>
void RecordPrinter<D>::PrintRepoMirror(const models::RepoMirror& mirror) {
  self().printOne(mirror);
}
template <class D>
void RecordPrinter<D>::PrintRepoMirrorList(const List<models::RepoMirror>& mirrors) {
  self().printList(mirrors);
}
template <class D>
void RecordPrinter<D>::PrintSSHKey(const models::SSHKey& key) {
  self().printOne(key);
}
template <class D>
void RecordPrinter<D>::PrintSSHKeyList(const List<models::SSHKey>& keys) {
  self().printList(keys);
}
template <class D>
void RecordPrinter<D>::PrintSuccess(const std::string& message) {
  self().printNotice("success", message);
}
template <class D>
void RecordPrinter<D>::PrintWarning(const std::string& message) {
  self().printNotice("warning", message);
}

}  // namespace kov::output
