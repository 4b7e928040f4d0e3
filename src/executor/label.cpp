// Label executors: they take the connected adapter, and show no spinner.
#include "core/gofmt.hpp"
#include "executor/label.hpp"
#include "service/service.hpp"

namespace kov::executor {

Result<List<models::Label>> ExecuteLabelList(const Context& ctx, service::Platform& p, const std::string& owner,
                                             const std::string& repo) {
  auto labels = p.Label()->List(ctx, owner, repo);
  if (!labels) {
    return Fail(labels.err(), "label list", core::Sprintf("Check if the repository %s/%s exists", owner, repo));
  }
  return labels;
}

Result<models::Label> ExecuteLabelCreate(const Context& ctx, service::Platform& p, const std::string& owner,
                                         const std::string& repo, models::LabelCreateOptions opts) {
  auto label = p.Label()->Create(ctx, owner, repo, std::move(opts));
  if (!label) return Fail(label.err(), "label create");
  return label;
}

Error ExecuteLabelDelete(const Context& ctx, service::Platform& p, const std::string& owner, const std::string& repo,
                         const std::string& name) {
  if (auto err = p.Label()->Delete(ctx, owner, repo, name)) return Fail(err, "label delete");
  return {};
}

}  // namespace kov::executor
