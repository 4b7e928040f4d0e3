#pragma once
// The GitLab adapter's label, group, snippet, SSH-key and pipeline services
// (internal to the adapter).
#include "adapter/gitlab/services.hpp"

namespace kov::adapter::gitlab {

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

models::Organization convertGroup(const Json& group);
models::SSHKey convertKey(const Json& key);

}  // namespace kov::adapter::gitlab
