#pragma once
// The operations of each service interface as member declarations, for a
// class that implements all of them: KOV_PR_SERVICE_OVERRIDES inside a
// class derived from service::PRService declares every operation with
// `override`, so an implementation writes out only its own members. They
// are expanded from the operation lists of service.hpp, so they follow the
// interfaces by themselves; names are fully qualified, so the macros work in
// any namespace.
#include "service/service.hpp"

// One `override` declaration from a list line.
#define KOV_SERVICE_OVERRIDE_(Ret, Name, Params, Args, Label) Ret Name Params override;

#define KOV_AUTH_SERVICE_OVERRIDES KOV_AUTH_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_BOARD_SERVICE_OVERRIDES KOV_BOARD_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_CI_SERVICE_OVERRIDES KOV_CI_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_GIST_SERVICE_OVERRIDES KOV_GIST_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_ISSUE_SERVICE_OVERRIDES KOV_ISSUE_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_LABEL_SERVICE_OVERRIDES KOV_LABEL_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_ORG_SERVICE_OVERRIDES KOV_ORG_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_PR_SERVICE_OVERRIDES KOV_PR_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_RELEASE_SERVICE_OVERRIDES KOV_RELEASE_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_REPO_SERVICE_OVERRIDES KOV_REPO_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_SSH_KEY_SERVICE_OVERRIDES KOV_SSH_KEY_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_USER_SERVICE_OVERRIDES KOV_USER_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)
#define KOV_REPO_MIRROR_SERVICE_OVERRIDES KOV_REPO_MIRROR_SERVICE_OPERATIONS(KOV_SERVICE_OVERRIDE_)

// service::Platform: the accessors of the resource services (all but Auth,
// User and Board), for an adapter that serves each of them.
#define KOV_PLATFORM_RESOURCE_SERVICE_OVERRIDES \
  std::shared_ptr<::kov::service::PRService> PR() override; \
  std::shared_ptr<::kov::service::IssueService> Issue() override; \
  std::shared_ptr<::kov::service::RepoService> Repo() override; \
  std::shared_ptr<::kov::service::CIService> CI() override; \
  std::shared_ptr<::kov::service::ReleaseService> Release() override; \
  std::shared_ptr<::kov::service::LabelService> Label() override; \
  std::shared_ptr<::kov::service::OrgService> Org() override; \
  std::shared_ptr<::kov::service::SSHKeyService> SSHKey() override; \
  std::shared_ptr<::kov::service::GistService> Gist() override;
