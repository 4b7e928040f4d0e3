// FormatResult's entries for a family of records: repositories, their
// mirrors, releases, pipelines and boards.
#include "output/format_result_records.hpp"

namespace kov::output::resulttext {

void AddRepositoryRecords(Table& t) {
  add<Repository>(t);
  add<RepoMirror>(t);
  add<ReleaseAsset>(t);
  add<Release>(t);
  add<Job>(t);
  add<Pipeline>(t);
  add<BoardList>(t);
  add<Board>(t);
  add<BoardItem>(t);
}

}  // namespace kov::output::resulttext
