#pragma once
// The GitHub adapter's label, organisation, gist, SSH-key and CI services
// (internal to the adapter).
#include "adapter/github/services.hpp"

namespace kov::adapter::github {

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

models::Organization convertOrganization(const Json& org);
models::Gist convertGist(const Json& gist);
models::SSHKey ConvertGithubKeyToSSHKey(const Json* key);
models::Pipeline convertWorkflowRun(const Json& run);

// How long Trigger waits for the run its dispatch created, and how often it
// looks; tests shorten them.
inline core::Duration TriggerWait = core::Second * 10;
inline core::Duration TriggerPoll = core::Second * 1;

}  // namespace kov::adapter::github
