#pragma once
// Helpers shared by the executor files: the operations pull requests and
// issues have in common (close, reopen, comments, add a comment), said once
// with the words of each kind.
#include <cstdint>
#include <string>

#include "core/gofmt.hpp"
#include "executor/conventions.hpp"
#include "executor/perform.hpp"

namespace kov::executor {

// How the messages name one kind of item.
struct ItemWords {
  const char* group;  // the command group: "pr", "issue"
  const char* ref;    // before "#<number>": "PR", "issue"
  const char* name;   // in running text: "pull request", "issue"
  const char* Name;   // at the start of a line: "Pull request", "Issue"
};

inline constexpr ItemWords kPRWords{"pr", "PR", "pull request", "Pull request"};
inline constexpr ItemWords kIssueWords{"issue", "issue", "issue", "Issue"};

inline std::string commandOf(const ItemWords& w, const char* verb) { return std::string(w.group) + " " + verb; }

// Closes an item, adding the comment first when one is given; a comment that
// cannot be added does not stop the close (its failure line is shown).
template <class Svc>
Error closeItem(const Context& ctx, App& a, ServiceOf<Svc> get, const ItemWords& w, std::int64_t number,
                const std::string& comment) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{commandOf(w, "close"), core::Sprintf("Closing %s #%d in %s/%s", w.ref, number, owner, repo),
            core::Sprintf("%s closed", w.Name), core::Sprintf("Failed to close %s: %%v", w.name),
            core::Sprintf("Check if %s #%d exists and you have write access", w.ref, number)};
  return Perform(a, get, o, [&](Svc& svc, Step* step) {
    if (!comment.empty()) {
      if (auto added = svc.AddComment(ctx, owner, repo, number, comment); !added) {
        step->Failed("Failed to add comment: %v", added.err());
      }
    }
    return svc.Close(ctx, owner, repo, number);
  });
}

template <class Svc>
Error reopenItem(const Context& ctx, App& a, ServiceOf<Svc> get, const ItemWords& w, std::int64_t number) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{commandOf(w, "reopen"), core::Sprintf("Reopening %s #%d in %s/%s", w.ref, number, owner, repo),
            core::Sprintf("%s reopened", w.Name), core::Sprintf("Failed to reopen %s: %%v", w.name),
            core::Sprintf("Check if %s #%d exists and is closed", w.ref, number)};
  return Perform(a, get, o, [&](Svc& svc) { return svc.Reopen(ctx, owner, repo, number); });
}

template <class Svc>
Result<List<models::Comment>> itemComments(const Context& ctx, App& a, ServiceOf<Svc> get, const ItemWords& w,
                                           std::int64_t number) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{commandOf(w, "comments"), "", "", "", core::Sprintf("Check if %s #%d exists", w.ref, number)};
  return Perform(a, get, o, [&](Svc& svc) { return svc.Comments(ctx, owner, repo, number); });
}

template <class Svc>
Result<models::Comment> addItemComment(const Context& ctx, App& a, ServiceOf<Svc> get, const ItemWords& w,
                                       std::int64_t number, const std::string& body) {
  auto [owner, repo] = a.GetOwnerRepo();
  Outcome o{commandOf(w, "comment"), core::Sprintf("Adding comment to %s #%d", w.ref, number), "Comment added",
            "Failed to add comment: %v",
            core::Sprintf("Check if %s #%d exists and you have write access", w.ref, number)};
  return Perform(a, get, o, [&](Svc& svc) { return svc.AddComment(ctx, owner, repo, number, body); });
}

}  // namespace kov::executor
