#pragma once
// The `org` commands' options and their connected work: the organizations
// the user belongs to.
#include <string>

#include "commands/connected.hpp"

namespace kov::commands {

struct OrgListOptions {};
struct OrgViewOptions {
  std::string Name;
};

core::Error RunOrgList(Connected& r, const OrgListOptions& o);
core::Error RunOrgView(Connected& r, const OrgViewOptions& o);

}  // namespace kov::commands
