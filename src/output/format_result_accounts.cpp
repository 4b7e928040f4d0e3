// FormatResult's entries for a family of records: gists, SSH keys,
// organisations, accounts and the rest.
#include "output/format_result_records.hpp"

namespace kov::output::resulttext {

void AddAccountRecords(Table& t) {
  add<GistFile>(t);
  add<Gist>(t);
  add<SSHKey>(t);
  add<Organization>(t);
  add<AuthEntry>(t);
  add<Capabilities>(t);
  add<LabelCreateOptions>(t);
}

}  // namespace kov::output::resulttext
