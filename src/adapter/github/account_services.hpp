#pragma once
// The GitHub adapter's label, organisation, gist, SSH-key and CI services
// (internal to the adapter).
#include "adapter/github/services.hpp"

namespace kov::adapter::github {

class labelService : public rest::AdapterService<Adapter, service::LabelService> {
 public:
  using AdapterService::AdapterService;
  KOV_LABEL_SERVICE_OVERRIDES
};

class orgService : public rest::AdapterService<Adapter, service::OrgService> {
 public:
  using AdapterService::AdapterService;
  KOV_ORG_SERVICE_OVERRIDES
};

class gistService : public rest::AdapterService<Adapter, service::GistService> {
 public:
  using AdapterService::AdapterService;
  KOV_GIST_SERVICE_OVERRIDES
};

class sshKeyService : public rest::AdapterService<Adapter, service::SSHKeyService> {
 public:
  using AdapterService::AdapterService;
  KOV_SSH_KEY_SERVICE_OVERRIDES
};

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
