#pragma once
// The GitLab adapter's label, group, snippet, SSH-key and pipeline services
// (internal to the adapter).
#include "adapter/gitlab/services.hpp"

namespace kov::adapter::gitlab {

KOV_REST_SERVICE(labelService, LabelService, LABEL);
KOV_REST_SERVICE(orgService, OrgService, ORG);
KOV_REST_SERVICE(gistService, GistService, GIST);
KOV_REST_SERVICE(sshKeyService, SSHKeyService, SSH_KEY);

class ciService : public rest::AdapterService<Adapter, service::CIService>, public service::CILogStreamer {
 public:
  using AdapterService::AdapterService;
  KOV_CI_SERVICE_OVERRIDES
  core::Error StreamLogs(const Context& ctx, Str owner, Str repo, std::int64_t jobID,
                         const std::function<core::Error(std::string_view)>& sink) override;
};

models::Organization convertGroup(const Json& group);
models::SSHKey convertKey(const Json& key);

}  // namespace kov::adapter::gitlab
