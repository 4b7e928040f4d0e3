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

// Every record operation of Printer, once: ONE(Operation, Record) prints one
// models::Record, LIST(Operation, Record) a list of them. The notices
// (PrintError, PrintSuccess, PrintWarning) are written out below.
#define KOV_PRINTER_RECORD_OPERATIONS(ONE, LIST) \
  LIST(PrintComments, Comment) \
  ONE(PrintGist, Gist) \
  LIST(PrintGistList, Gist) \
  ONE(PrintIssue, Issue) \
  LIST(PrintIssueList, Issue) \
  ONE(PrintLabel, Label) \
  LIST(PrintLabelList, Label) \
  ONE(PrintOrg, Organization) \
  LIST(PrintOrgList, Organization) \
  ONE(PrintPR, PullRequest) \
  LIST(PrintPRList, PullRequest) \
  ONE(PrintPipeline, Pipeline) \
  LIST(PrintPipelineList, Pipeline) \
  ONE(PrintRelease, Release) \
  LIST(PrintReleaseList, Release) \
  ONE(PrintRepo, Repository) \
  LIST(PrintRepoList, Repository) \
  ONE(PrintRepoMirror, RepoMirror) \
  LIST(PrintRepoMirrorList, RepoMirror) \
  ONE(PrintSSHKey, SSHKey) \
  LIST(PrintSSHKeyList, SSHKey) \
  ONE(PrintStatus, StatusInfo)

#define KOV_PRINTER_PURE_ONE_(Op, R) virtual void Op(const ::kov::models::R& record) = 0;
#define KOV_PRINTER_PURE_LIST_(Op, R) \
  virtual void Op(const ::kov::core::List<::kov::models::R>& records) = 0;
#define KOV_PRINTER_OVERRIDE_ONE_(Op, R) void Op(const ::kov::models::R& record) override;
#define KOV_PRINTER_OVERRIDE_LIST_(Op, R) \
  void Op(const ::kov::core::List<::kov::models::R>& records) override;

// Inside a class derived from output::Printer: every operation, declared
// with `override`.
#define KOV_PRINTER_OVERRIDES \
  KOV_PRINTER_RECORD_OPERATIONS(KOV_PRINTER_OVERRIDE_ONE_, KOV_PRINTER_OVERRIDE_LIST_) \
  void PrintError(const ::kov::core::Error& err) override; \
  void PrintSuccess(const std::string& message) override; \
  void PrintWarning(const std::string& message) override;

class Printer {
 public:
  virtual ~Printer() = default;
  KOV_PRINTER_RECORD_OPERATIONS(KOV_PRINTER_PURE_ONE_, KOV_PRINTER_PURE_LIST_)
  virtual void PrintError(const core::Error& err) = 0;
  virtual void PrintSuccess(const std::string& message) = 0;
  virtual void PrintWarning(const std::string& message) = 0;
};

}  // namespace kov::output
