// FormatResult's entries for a family of records: issues and pull requests
// and what they hold.
#include "output/format_result_records.hpp"

namespace kov::output::resulttext {

void AddIssueRecords(Table& t) {
  add<User>(t);
  add<Label>(t);
  add<Milestone>(t);
  add<Comment>(t);
  add<Issue>(t);
  add<PullRequest>(t);
}

}  // namespace kov::output::resulttext
