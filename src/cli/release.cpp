// The `release` commands: releases of the current repository.
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/kit.hpp"
#include "adapter/rest/download.hpp"
#include "core/gofmt.hpp"
#include "errors/kov_error.hpp"
#include "executor/executor.hpp"
#include "cli/runner.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

struct ReleaseListOptions {
  bool Drafts = false, Prerelease = false;
  std::int64_t Limit = 20;
};
struct ReleaseCreateOptions {
  std::string Title, Notes, Target;
  bool Prerelease = false, Draft = false;
};
struct ReleaseDeleteOptions {
  bool Force = false;  // --force and --yes
};
struct ReleaseDownloadOptions {
  std::string Asset;
  std::string Output;  // a path, not the output format
  std::string Tag;
};
struct ReleaseViewOptions {
  std::string Tag;
};

core::Error runReleaseList(Connected& r, const ReleaseListOptions& o) {
  if (const auto& key = r.app.GetDetectedRepo(); !key.empty()) {
    // Informational, so it goes to standard error: results stay parseable.
    r.notice(core::Sprintf("Using repository: %s (detected from working directory)\n", key));
  }
  return r.print(executor::ExecuteReleaseList(r.ctx, r.app, o.Drafts, o.Prerelease, o.Limit),
                 &output::Printer::PrintReleaseList);
}

core::Error runReleaseView(Connected& r, const ReleaseViewOptions& o) {
  return r.print(executor::ExecuteReleaseView(r.ctx, r.app, o.Tag), &output::Printer::PrintRelease);
}

core::Error prepareReleaseDownload(const Asker&, const Args& args, ReleaseDownloadOptions& o) {
  o.Tag = args.at(0);
  if (o.Asset.empty()) return errors::ErrRequired("--asset flag");
  if (o.Output.empty()) o.Output = o.Asset;
  return {};
}

core::Error runReleaseDownload(Connected& r, const ReleaseDownloadOptions& o) {
  // Progress of the transfer on the error stream, replaced in place.
  auto errOut = r.app.IO()->ErrOut;
  auto shown = std::make_shared<std::int64_t>(-1);
  adapter::rest::AssetDownloadProgress = [errOut, shown](std::int64_t done, std::int64_t) {
    std::int64_t mib = done >> 20;
    if (mib == *shown) return;
    *shown = mib;
    // A progress line that cannot be written is no failure of the download.
    (void)errOut->Write(core::Sprintf("\r  %d MiB received", mib));
  };
  auto err = executor::ExecuteReleaseDownload(r.ctx, r.app, o.Tag, o.Asset, o.Output);
  adapter::rest::AssetDownloadProgress = nullptr;
  if (*shown >= 0) (void)errOut->Write("\n");  // ends the progress line; nothing to report if it cannot
  if (err) return err;
  r.out(core::Sprintf("✓ Downloaded %s to %s\n", o.Asset, o.Output));
  return {};
}

// With --title or --notes the release is made from the flags; otherwise the
// fields are asked for, and --prerelease, --draft and --target given beside
// the questions are used.
core::Error performReleaseCreate(Command& cmd, const Args& args, const ReleaseCreateOptions& o) {
  const std::string& tag = args.at(0);
  if (o.Title.empty() && o.Notes.empty()) {
    ReleaseFlowGiven given;
    if (cmd.Flags().Changed("prerelease")) given.prerelease = o.Prerelease;
    if (cmd.Flags().Changed("draft")) given.draft = o.Draft;
    given.target = o.Target;
    return performReleaseCreateInteractive(cmd, tag, given);
  }
  models::ReleaseCreateOptions opts;
  opts.TagName = tag;
  opts.Name = o.Title;
  opts.Body = o.Notes;
  opts.IsPrerelease = o.Prerelease;
  opts.IsDraft = o.Draft;
  opts.Target = o.Target;
  auto release = createRelease(opts);
  if (!release) return release.err();
  printOut(cmd, core::Sprintf("✓ Release created: %s\n", release->URL));
  if (globalFlagValues(cmd).Verbose) printOut(cmd, core::Sprintf("  Tag: %s\n  Title: %s\n", release->TagName, release->Name));
  return {};
}

core::Error performReleaseDelete(Command& cmd, const Args& args, const ReleaseDeleteOptions& o) {
  if (!o.Force) {
    auto confirm = Asker(newCommandSession(&cmd)).confirmations();
    confirm.SkipWith = "--force";
    auto go = proceedAfter(cmd, confirm.ConfirmReleaseDelete(args.at(0)));
    if (!go) return go.err();
    if (!*go) return {};
  }
  std::string tag = args.at(0);
  return RunCommand<ReleaseDeleteOptions>(newCommandSession(&cmd), "release delete", o,
                                          [&](Connected& r, const ReleaseDeleteOptions&) -> core::Error {
                                            if (auto err = executor::ExecuteReleaseDelete(r.ctx, r.app, tag)) return err;
                                            r.out(core::Sprintf("✓ Release %s deleted\n", tag));
                                            return {};
                                          });
}

}  // namespace

std::unique_ptr<Command> newReleaseCommand() {
  auto release = newCommand("release", "Manage releases");
  const auto one = cmdtree::ExactArgs(1);

  release->AddCommand(Declare<ReleaseListOptions>({
      .use = "list", .shortText = "List releases", .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, ReleaseListOptions& o) {
        f.BoolVarP(&o.Drafts, "drafts", "", false, "include draft releases");
        f.BoolVarP(&o.Prerelease, "prerelease", "", false, "include pre-release versions");
        f.IntVarP(&o.Limit, "limit", "l", 20, "maximum number of releases to list");
      },
      .work = runReleaseList}));

  release->AddCommand(Declare<ReleaseViewOptions>({.use = "view <tag>", .shortText = "View release details",
                                                   .args = one, .aliases = {"show"},
                                                   .prepare = FirstArgInto(&ReleaseViewOptions::Tag),
                                                   .work = runReleaseView}));

  release->AddCommand(Declare<ReleaseCreateOptions>({
      .use = "create <tag>", .shortText = "Create a new release", .args = one,
      .flags = [](cmdtree::FlagSet& f, ReleaseCreateOptions& o) {
        f.StringVarP(&o.Title, "title", "t", "", "release title");
        f.StringVarP(&o.Notes, "notes", "n", "", "release notes");
        f.BoolVarP(&o.Prerelease, "prerelease", "", false, "mark as prerelease");
        f.BoolVarP(&o.Draft, "draft", "", false, "create as draft");
        f.StringVarP(&o.Target, "target", "T", "", "target commitish (default: default branch)");
      },
      .handle = performReleaseCreate}));

  release->AddCommand(Declare<ReleaseDeleteOptions>({
      .use = "delete <tag>", .shortText = "Delete a release", .args = one, .aliases = {"rm"},
      .flags = [](cmdtree::FlagSet& f, ReleaseDeleteOptions& o) {
        f.BoolVarP(&o.Force, "force", "f", false, "skip confirmation");
        f.BoolVarP(&o.Force, "yes", "y", false, "skip confirmation");
      },
      .handle = performReleaseDelete}));

  release->AddCommand(Declare<ReleaseDownloadOptions>({
      .use = "download <tag>", .shortText = "Download release assets", .args = one,
      .flags = [](cmdtree::FlagSet& f, ReleaseDownloadOptions& o) {
        f.StringVarP(&o.Asset, "asset", "a", "", "asset name to download");
        f.StringVarP(&o.Output, "output", "o", "", "output path (default: current directory)");
      },
      .prepare = prepareReleaseDownload, .work = runReleaseDownload}));
  return release;
}

}  // namespace kov::cli
