/*
 * Runs the release commands through the repository executors. Listing first notes a detected
 * repository on the error stream. Creating keeps the record and reports it. Downloading, unless
 * the terminal UI keeps results, installs a global progress callback for the executor call only
 * and clears it afterwards.
 */
#include "commands/release.hpp"

#include <memory>

#include "adapter/rest/download.hpp"
#include "core/gofmt.hpp"
#include "executor/repo.hpp"
#include "app/app.hpp"

namespace kov::commands {

core::Error RunReleaseList(Connected& r, const ReleaseListOptions& o) {
  // An empty key means nothing was detected, so no notice is written.
  if (const auto& key = r.app.GetDetectedRepo(); !key.empty()) {
    // Informational, so it goes to standard error: results stay parseable.
    r.notice(core::Sprintf("Using repository: %s (detected from working directory)\n", key));
  }
  return r.print(executor::ExecuteReleaseList(r.ctx, r.app, o.Drafts, o.Prerelease, o.Limit),
                 &output::Printer::PrintReleaseList);
}

core::Error RunReleaseView(Connected& r, const ReleaseViewOptions& o) {
  return r.print(executor::ExecuteReleaseView(r.ctx, r.app, o.Tag), &output::Printer::PrintRelease);
}

core::Error RunReleaseCreate(Connected& r, const models::ReleaseCreateOptions& o) {
  core::AnswersWithoutRecord recordless;
  auto release = executor::ExecuteReleaseCreate(r.ctx, r.app, o);
  if (!release) return release.err();
  r.keep(*release);
  // The result names the release by its URL only; there is no number fallback as for pull
  // requests.
  r.created("Release", release->URL, "release list", "", recordless.Noted());
  // An answer without a record told nothing more about it either.
  if (r.verbose() && !recordless.Noted()) r.out(core::Sprintf("  Tag: %s\n  Title: %s\n", release->TagName, release->Name));
  return {};
}

core::Error RunReleaseDelete(Connected& r, const ReleaseDeleteOptions& o) {
  if (auto err = executor::ExecuteReleaseDelete(r.ctx, r.app, o.Tag)) return err;
  r.out(core::Sprintf("✓ Release %s deleted\n", o.Tag));
  return {};
}

core::Error RunReleaseDownload(Connected& r, const ReleaseDownloadOptions& o) {
  // When results are kept, there is no progress and no success line, and the executor's error is
  // returned directly.
  if (r.keeps()) return executor::ExecuteReleaseDownload(r.ctx, r.app, o.Tag, o.Asset, o.Output);
  // Progress of the transfer on the error stream, replaced in place.
  auto errOut = r.app.IO()->ErrOut;
  // Shared so the callback's copy and this function see one counter; -1 means nothing was written,
  // so no closing line feed is needed.
  auto shown = std::make_shared<std::int64_t>(-1);
  adapter::rest::AssetDownloadProgress = [errOut, shown](std::int64_t done, std::int64_t) {
    // Counts whole MiB, so 3,500,000 bytes >> 20 gives 3. The line is rewritten only when that
    // count changes, and "\r" returns to the line's start; the total is unused.
    std::int64_t mib = done >> 20;
    if (mib == *shown) return;
    *shown = mib;
    (void)errOut->Write(core::Sprintf("\r  %d MiB received", mib));
  };
  auto err = executor::ExecuteReleaseDownload(r.ctx, r.app, o.Tag, o.Asset, o.Output);
  // Cleared before the error is checked, so the callback never outlives this call, whether or not
  // the download failed.
  adapter::rest::AssetDownloadProgress = nullptr;
  // Ends the progress line so the next output starts on a fresh line.
  if (*shown >= 0) (void)errOut->Write("\n");
  if (err) return err;
  r.out(core::Sprintf("✓ Downloaded %s to %s\n", o.Asset, o.Output));
  return {};
}

}  // namespace kov::commands
