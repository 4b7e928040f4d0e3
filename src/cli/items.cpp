#include "cli/items.hpp"

#include "cli/create.hpp"
#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

const ItemKind& PRKind() {
  static const ItemKind kind{
      "PR", "Pull request", "a pull request", &executor::ExecutePRClose, &executor::ExecutePRReopen,
      &executor::ExecutePRComments, &executor::ExecutePRAddComment, &interactive::Interactive::ConfirmPRClose,
      [](const core::Error& err) { return core::Errorf("prompt cancelled: %w", err); }};
  return kind;
}

const ItemKind& IssueKind() {
  static const ItemKind kind{
      "issue", "Issue", "an issue", &executor::ExecuteIssueClose, &executor::ExecuteIssueReopen,
      &executor::ExecuteIssueComments, &executor::ExecuteIssueAddComment, &interactive::Interactive::ConfirmIssueClose,
      [](const core::Error&) {
        return core::Error(errors::New(errors::ErrorTypeGeneral, "comment body prompt cancelled by user"));
      }};
  return kind;
}

void bindItemList(cmdtree::FlagSet& f, ItemListOptions& o, std::string stateHelp, std::string limitHelp) {
  f.StringVarP(&o.State, "state", "s", "open", std::move(stateHelp));
  f.IntVarP(&o.Limit, "limit", "l", 30, std::move(limitHelp));
}

core::Error RunItemClose(Connected& r, const ItemKind& kind, const ItemCloseOptions& o) {
  if (auto err = kind.close(r.ctx, r.app, o.Number, o.Comment)) return err;
  r.out(core::Sprintf("✓ %s #%d closed\n", kind.Title, o.Number));
  return {};
}

core::Error RunItemReopen(Connected& r, const ItemKind& kind, const NumberOptions& o) {
  if (auto err = kind.reopen(r.ctx, r.app, o.Number)) return err;
  r.out(core::Sprintf("✓ %s #%d reopened\n", kind.Title, o.Number));
  return {};
}

core::Error RunItemComments(Connected& r, const ItemKind& kind, const NumberOptions& o) {
  return r.print(kind.comments(r.ctx, r.app, o.Number), &output::Printer::PrintComments);
}

core::Error RunItemComment(Connected& r, const ItemKind& kind, const ItemCommentOptions& o) {
  auto comment = kind.addComment(r.ctx, r.app, o.Number, o.Body);
  if (!comment) return comment.err();
  r.out(core::Sprintf("✓ Comment added to %s #%d\n", kind.ref, o.Number));
  return {};
}

void addCloseAndReopen(Command& group, const ItemKind& kind) {
  const ItemKind* k = &kind;
  group.AddCommand(Declare<ItemCloseOptions>({
      .use = "close <number>", .shortText = "Close " + kind.aName, .args = cmdtree::ExactArgs(1),
      .aliases = {"rm", "delete"},
      .flags = [](cmdtree::FlagSet& f, ItemCloseOptions& o) {
        f.StringVarP(&o.Comment, "comment", "c", "", "comment to add before closing");
        f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
      },
      .number = kind.ref,
      .confirm = [k](interactive::Interactive& c, const ItemCloseOptions& o) {
        return o.Yes ? core::Result<bool>(true) : (c.*k->confirmClose)(o.Number, o.Comment);
      },
      .work = [k](Connected& r, const ItemCloseOptions& o) { return RunItemClose(r, *k, o); }}));
  group.AddCommand(Declare<NumberOptions>({
      .use = "reopen <number>", .shortText = "Reopen a closed " + kind.aName.substr(kind.aName.find(' ') + 1),
      .args = cmdtree::ExactArgs(1), .number = kind.ref,
      .work = [k](Connected& r, const NumberOptions& o) { return RunItemReopen(r, *k, o); }}));
}

void addCommentCommands(Command& group, const ItemKind& kind) {
  const ItemKind* k = &kind;
  group.AddCommand(Declare<NumberOptions>({
      .use = "comments <number>", .shortText = "View comments on " + kind.aName, .args = cmdtree::ExactArgs(1),
      .aliases = {"comment", "cmts"}, .number = kind.ref,
      .work = [k](Connected& r, const NumberOptions& o) { return RunItemComments(r, *k, o); }}));
  group.AddCommand(Declare<ItemCommentOptions>({
      .use = "comment <number>", .shortText = "Add a comment to " + kind.aName, .args = cmdtree::ExactArgs(1),
      .flags = [](cmdtree::FlagSet& f, ItemCommentOptions& o) {
        f.StringVarP(&o.Body, "body", "b", "", "comment body");
      },
      .number = kind.ref,
      .prepare = [k](const Asker& ask, const Args&, ItemCommentOptions& o) -> core::Error {
        if (!o.Body.empty()) return {};
        prompt::Answer answer;
        if (auto err = ask.ask(prompt::Multiline{"Comment body:"}, answer, prompt::WithValidator(prompt::Required))) {
          return k->commentCancelled(err);
        }
        o.Body = answer.Text;
        return {};
      },
      .work = [k](Connected& r, const ItemCommentOptions& o) { return RunItemComment(r, *k, o); }}));
}

}  // namespace kov::cli
