// CI executors. Unlike the other repository executors they detect the
// platform and connect by themselves, so a CI command never asks for a host.
#include "core/gofmt.hpp"
#include "executor/ci.hpp"
#include "executor/perform.hpp"

namespace kov::executor {

namespace {

// Detection, then a connection when detection left none; failures carry
// the command's name and no suggestion, and show no spinner.
Error detectAndConnect(App& a, const std::string& command) {
  // Detection failures carry the command name and no suggestion.
  if (auto err = a.DetectPlatform()) return Fail(err, command);
  // Connect only when detection left no adapter, so an adapter already set up is reused.
  if (!a.GetAdapter()) {
    if (auto err = a.Connect()) return Fail(err, command);
  }
  return {};
}

// Only an empty ref becomes "main"; a ref of spaces is passed on as it is.
std::string refOrMain(const std::string& ref) { return ref.empty() ? "main" : ref; }

}  // namespace

Result<models::Pipeline> ExecuteCIStatus(const Context& ctx, App& a, const std::string& refIn) {
  // The ref is settled before connecting so that the suggestion names the ref actually asked for.
  std::string ref = refOrMain(refIn);
  if (auto err = detectAndConnect(a, "ci status")) return err;
  // The Outcome has no spinner text, so this read shows no spinner; a failure keeps this
  // suggestion.
  return Perform(a, &service::Platform::CI,
                 {.command = "ci status",
                  .suggestion = core::Sprintf("Check if the ref %s exists and has CI configured", ref)},
                 [&](service::CIService& ci) {
                   // Owner and repository are read inside the call, after detection has set them.
                   auto [owner, repo] = a.GetOwnerRepo();
                   return ci.Status(ctx, owner, repo, ref);
                 });
}

Result<List<models::Pipeline>> ExecuteCIList(const Context& ctx, App& a, std::int64_t limit) {
  if (auto err = detectAndConnect(a, "ci list")) return err;
  // Read before Perform because the suggestion text needs the owner and repository.
  auto [owner, repo] = a.GetOwnerRepo();
  return Perform(a, &service::Platform::CI,
                 {.command = "ci list",
                  .suggestion = core::Sprintf("Check if the repository %s/%s exists and has CI configured", owner,
                                              repo)},
                 [&](service::CIService& ci) {
                   models::PipelineListOptions opts;
                   // The limit goes to the service unchanged; no default is chosen here.
                   opts.Limit = limit;
                   return ci.List(ctx, owner, repo, opts);
                 });
}

Result<models::Pipeline> ExecuteCIGet(const Context& ctx, App& a, std::int64_t id) {
  if (auto err = detectAndConnect(a, "ci get")) return err;
  return Perform(a, &service::Platform::CI,
                 {.command = "ci get", .suggestion = core::Sprintf("Check if pipeline %d exists", id)},
                 [&](service::CIService& ci) {
                   auto [owner, repo] = a.GetOwnerRepo();
                   return ci.Get(ctx, owner, repo, id);
                 });
}

Result<models::Pipeline> ExecuteCITrigger(const Context& ctx, App& a, const std::string& refIn) {
  std::string ref = refOrMain(refIn);
  if (auto err = detectAndConnect(a, "ci trigger")) return err;
  // Read ahead of the call because the spinner text names owner, repository and ref.
  auto [owner, repo] = a.GetOwnerRepo();
  return Perform(a, &service::Platform::CI,
                 {.command = "ci trigger",
                  .spinner = core::Sprintf("Triggering pipeline for %s/%s on %s", owner, repo, ref),
                  .success = "Pipeline triggered",
                  .failure = "Failed to trigger pipeline: %v",
                  .suggestion = "Check if the ref exists and you have write access"},
                 [&](service::CIService& ci) { return ci.Trigger(ctx, owner, repo, ref); });
}

Error ExecuteCICancel(const Context& ctx, App& a, std::int64_t id) {
  if (auto err = detectAndConnect(a, "ci cancel")) return err;
  return Perform(a, &service::Platform::CI,
                 {.command = "ci cancel",
                  .spinner = core::Sprintf("Canceling pipeline %d", id),
                  .success = "Pipeline canceled",
                  .failure = "Failed to cancel pipeline: %v",
                  .suggestion = core::Sprintf("Check if pipeline %d exists and is running", id)},
                 [&](service::CIService& ci) {
                   // Cancel returns only an error, so the success line is all the caller sees of
                   // it.
                   auto [owner, repo] = a.GetOwnerRepo();
                   return ci.Cancel(ctx, owner, repo, id);
                 });
}

Result<models::Pipeline> ExecuteCIRetry(const Context& ctx, App& a, std::int64_t id) {
  if (auto err = detectAndConnect(a, "ci retry")) return err;
  return Perform(a, &service::Platform::CI,
                 {.command = "ci retry",
                  .spinner = core::Sprintf("Retrying pipeline %d", id),
                  .success = "Pipeline retry initiated",
                  .failure = "Failed to retry pipeline: %v",
                  .suggestion = core::Sprintf("Check if pipeline %d exists and has failed", id)},
                 [&](service::CIService& ci) {
                   // The service's retried pipeline is returned to the caller as it came.
                   auto [owner, repo] = a.GetOwnerRepo();
                   return ci.Retry(ctx, owner, repo, id);
                 });
}

Result<std::string> ExecuteCILogs(const Context& ctx, App& a, std::int64_t jobID) {
  if (auto err = detectAndConnect(a, "ci logs")) return err;
  return Perform(a, &service::Platform::CI,
                 {.command = "ci logs", .suggestion = core::Sprintf("Check if job %d exists", jobID)},
                 [&](service::CIService& ci) {
                   auto [owner, repo] = a.GetOwnerRepo();
                   return ci.Logs(ctx, owner, repo, jobID);
                 });
}

Error ExecuteCILogsTo(const Context& ctx, App& a, std::int64_t jobID, core::Writer& out) {
  // Same command name as ExecuteCILogs, so errors from either read the same.
  if (auto err = detectAndConnect(a, "ci logs")) return err;
  return Perform(a, &service::Platform::CI,
                 {.command = "ci logs", .suggestion = core::Sprintf("Check if job %d exists", jobID)},
                 [&](service::CIService& ci) -> Error {
                   auto [owner, repo] = a.GetOwnerRepo();
                   // The adapter's CI service is fetched again to ask whether it can stream.
                   auto self = a.GetAdapter()->CI();
                   // A streaming service writes each chunk to out as it arrives instead of holding
                   // the whole log.
                   if (auto streamer = service::AsCILogStreamer(self)) {
                     return streamer->StreamLogs(ctx, owner, repo, jobID,
                                                 [&](std::string_view chunk) { return out.Write(chunk); });
                   }
                   // Otherwise the whole log is downloaded and written in one Write.
                   auto text = ci.Logs(ctx, owner, repo, jobID);
                   if (!text) return text.err();
                   return out.Write(*text);
                 });
}

}  // namespace kov::executor
