/*
 * Runs the ci commands: reads pass their record to Connected::print, which prints or keeps it, and
 * actions write result lines once the executor succeeds.
 */
#include "commands/ci.hpp"

#include "core/gofmt.hpp"
#include "executor/ci.hpp"

namespace kov::commands {

core::Error RunCIStatus(Connected& r, const CIRefOptions& o) {
  return r.print(executor::ExecuteCIStatus(r.ctx, r.app, o.Ref), &output::Printer::PrintPipeline);
}

core::Error RunCIList(Connected& r, const CIListOptions& o) {
  return r.print(executor::ExecuteCIList(r.ctx, r.app, o.Limit), &output::Printer::PrintPipelineList);
}

core::Error RunCIView(Connected& r, const CIIDOptions& o) {
  return r.print(executor::ExecuteCIGet(r.ctx, r.app, o.ID), &output::Printer::PrintPipeline);
}

core::Error RunCITrigger(Connected& r, const CIRefOptions& o) {
  auto p = executor::ExecuteCITrigger(r.ctx, r.app, o.Ref);
  if (!p) return p.err();
  // The pipeline is kept before any line is written, so the terminal UI has it even when no run is
  // known.
  r.keep(*p);
  // An ID of 0 means the answer named no run; the line names the ref instead of a URL.
  if (p->ID == 0) {
    r.out(core::Sprintf("✓ Pipeline requested on %s; no run is known yet\n", p->Ref));
    return {};
  }
  r.out(core::Sprintf("✓ Pipeline triggered: %s\n", p->URL));
  if (r.verbose()) r.out(core::Sprintf("  ID: %d\n  Status: %s\n  Ref: %s\n", p->ID, p->Status, p->Ref));
  return {};
}

core::Error RunCICancel(Connected& r, const CIIDOptions& o) {
  if (auto err = executor::ExecuteCICancel(r.ctx, r.app, o.ID)) return err;
  r.out(core::Sprintf("✓ Pipeline %d canceled\n", o.ID));
  return {};
}

core::Error RunCIRetry(Connected& r, const CIIDOptions& o) {
  auto p = executor::ExecuteCIRetry(r.ctx, r.app, o.ID);
  if (!p) return p.err();
  r.keep(*p);
  r.out(core::Sprintf("✓ Pipeline %d retry initiated\n", o.ID));
  if (r.verbose()) r.out(core::Sprintf("  New Pipeline ID: %d\n  URL: %s\n", p->ID, p->URL));
  return {};
}

core::Error RunCILogs(Connected& r, const CIIDOptions& o) {
  // Kept results hold the whole log in memory. The command line streams it to the App's output
  // instead and then ends the line through out().
  if (r.keeps()) {
    auto logs = executor::ExecuteCILogs(r.ctx, r.app, o.ID);
    if (!logs) return logs.err();
    r.keep(*logs);
    return {};
  }
  if (auto err = executor::ExecuteCILogsTo(r.ctx, r.app, o.ID, *r.app.IO()->Out)) return err;
  r.out("\n");
  return {};
}

}  // namespace kov::commands
