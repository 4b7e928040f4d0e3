/*
 * Declares the subcommands that pull requests and issues share (close, reopen, the comment list
 * and a new comment) and binds the list flags they share. Each declaration takes its help text
 * from kind.aName and its number label from kind.ref, then hands the parsed options and the kind
 * to the matching commands::RunItem* function. The lambdas capture a pointer to the kind, so the
 * kind passed in must outlive the command tree.
 */
#include "cli/items.hpp"

namespace kov::cli {

using commands::RunItemClose;
using commands::RunItemComment;
using commands::RunItemComments;
using commands::RunItemReopen;

// The defaults are state "open" and limit 30; the help texts are moved in because each call gets
// its own copies.
void bindItemList(cmdtree::FlagSet& f, ItemListOptions& o, std::string stateHelp, std::string limitHelp) {
  f.StringVarP(&o.State, "state", "s", "open", std::move(stateHelp));
  f.IntVarP(&o.Limit, "limit", "l", 30, std::move(limitHelp));
}

void addCloseAndReopen(const Factory& f, Command& group, const ItemKind& kind) {
  // Captured by the lambdas below instead of the reference parameter itself, so each closure holds
  // only the address of the kind.
  const ItemKind* k = &kind;
  group.AddCommand(Declare<ItemCloseOptions>(f, {
      .use = "close <number>", .shortText = "Close " + kind.aName, .args = cmdtree::ExactArgs(1),
      .aliases = {"rm", "delete"},
      .flags = [](cmdtree::FlagSet& f, ItemCloseOptions& o) {
        f.StringVarP(&o.Comment, "comment", "c", "", "comment to add before closing");
        f.BoolVarP(&o.Yes, "yes", "y", false, "skip confirmation");
      },
      .number = kind.ref,
      .confirm = [k](interactive::Interactive& c, const ItemCloseOptions& o) {
        // --yes answers the question without asking; otherwise the kind's confirmClose member is
        // called on the Interactive built from the session's streams, with the number and the
        // pending comment.
        return o.Yes ? core::Result<bool>(true) : (c.*k->confirmClose)(o.Number, o.Comment);
      },
      .work = [k](Connected& r, const ItemCloseOptions& o) { return RunItemClose(r, *k, o); }}));
  // The short text drops the first word of aName: "an issue" gives "Reopen a closed issue". With
  // no space, find gives npos, npos + 1 wraps to 0 and the whole aName is kept.
  group.AddCommand(Declare<NumberOptions>(f, {
      .use = "reopen <number>", .shortText = "Reopen a closed " + kind.aName.substr(kind.aName.find(' ') + 1),
      .args = cmdtree::ExactArgs(1), .number = kind.ref,
      .work = [k](Connected& r, const NumberOptions& o) { return RunItemReopen(r, *k, o); }}));
}

void addCommentCommands(const Factory& f, Command& group, const ItemKind& kind) {
  const ItemKind* k = &kind;
  group.AddCommand(Declare<NumberOptions>(f, {
      .use = "comments <number>", .shortText = "View comments on " + kind.aName, .args = cmdtree::ExactArgs(1),
      .aliases = {"comment", "cmts"}, .number = kind.ref,
      .work = [k](Connected& r, const NumberOptions& o) { return RunItemComments(r, *k, o); }}));
  group.AddCommand(Declare<ItemCommentOptions>(f, {
      .use = "comment <number>", .shortText = "Add a comment to " + kind.aName, .args = cmdtree::ExactArgs(1),
      .flags = [](cmdtree::FlagSet& f, ItemCommentOptions& o) {
        f.StringVarP(&o.Body, "body", "b", "", "comment body");
      },
      .number = kind.ref,
      .prepare = [k](const Asker& ask, const Args&, ItemCommentOptions& o) -> core::Error {
        // A --body skips the question. Otherwise a multiline prompt with the Required validator
        // runs, and its failure is reported through the kind's commentCancelled.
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
