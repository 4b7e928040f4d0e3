#pragma once
// The Gitea adapter's services (internal to the adapter). Each holds the
// adapter it belongs to and nothing else.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adapter/gitea/adapter.hpp"
#include "service/overrides.hpp"
#include "service/service.hpp"

namespace kov::adapter::gitea {

using core::Context;
using core::Result;
using service::Str;

// The Authorization header's value for the adapter's credential: "token
// <t>", or basic authentication for "user:password"; empty without one.
std::string authorization(const std::string& token);

KOV_REST_SERVICE(issueService, IssueService, ISSUE);
KOV_REST_SERVICE(prService, PRService, PR);
KOV_REST_SERVICE(labelService, LabelService, LABEL);
KOV_REST_SERVICE(ciService, CIService, CI);
KOV_REST_SERVICE(releaseService, ReleaseService, RELEASE);

class repoService : public rest::AdapterService<Adapter, service::RepoService>, public service::RepoMirrorService {
 public:
  using AdapterService::AdapterService;
  KOV_REPO_SERVICE_OVERRIDES
  KOV_REPO_MIRROR_SERVICE_OVERRIDES
};

KOV_REST_SERVICE(orgService, OrgService, ORG);
KOV_REST_SERVICE(sshKeyService, SSHKeyService, SSH_KEY);

// Neither platform has gists (snippets) or project boards through its API.
KOV_REST_SERVICE(gistService, GistService, GIST);
KOV_REST_SERVICE(boardService, BoardService, BOARD);

}  // namespace kov::adapter::gitea
