// The `release` commands: releases of the current repository.
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "core/gofmt.hpp"
#include "flags/flags.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

namespace {

bool releaseListDrafts = false, releaseListPrerelease = false;
std::int64_t releaseListLimit = 20;
std::string releaseCreateTitle, releaseCreateNotes, releaseCreateTarget;
bool releaseCreatePrerelease = false, releaseCreateDraft = false;
bool releaseDeleteForce = false;  // --force and --yes
std::string releaseDownloadAsset;
std::string releaseDownloadOutput;  // a path, not the output format

}  // namespace

core::Error runReleaseList(Command& cmd, const Args& args) { return notAvailable("release list"); }

core::Error runReleaseView(Command& cmd, const Args& args) { return notAvailable("release view"); }

// With --title or --notes the release is made from the flags; otherwise the
// fields are asked for, and --prerelease, --draft and --target given beside
// the questions are used.
core::Error performReleaseCreate(Command& cmd, const Args& args) {
  const std::string& tag = args.at(0);
  if (releaseCreateTitle.empty() && releaseCreateNotes.empty()) {
    ReleaseFlowGiven given;
    if (cmd.Flags().Changed("prerelease")) given.prerelease = releaseCreatePrerelease;
    if (cmd.Flags().Changed("draft")) given.draft = releaseCreateDraft;
    given.target = releaseCreateTarget;
    return performReleaseCreateInteractive(cmd, tag, given);
  }
  models::ReleaseCreateOptions opts;
  opts.TagName = tag;
  opts.Name = releaseCreateTitle;
  opts.Body = releaseCreateNotes;
  opts.IsPrerelease = releaseCreatePrerelease;
  opts.IsDraft = releaseCreateDraft;
  opts.Target = releaseCreateTarget;
  auto release = createRelease(opts);
  if (!release) return release.err();
  auto out = cmd.OutOrStdout();
  (void)out->Write(core::Sprintf("✓ Release created: %s\n", release->URL));
  if (flags::Verbose) (void)out->Write(core::Sprintf("  Tag: %s\n  Title: %s\n", release->TagName, release->Name));
  return {};
}

core::Error runReleaseDelete(Command& cmd, const Args& args) {
  const std::string& tag = args.at(0);
  if (!releaseDeleteForce) {
    auto go = proceedAfter(cmd, interactive::New().ConfirmReleaseDelete(tag));
    if (!go) return go.err();
    if (!*go) return {};
  }
  return notAvailable("release delete");
}

core::Error runReleaseDownload(Command& cmd, const Args& args) { return notAvailable("release download"); }

std::unique_ptr<Command> newReleaseCommand() {
  auto release = newCommand("release", "Manage releases");

  auto list = newCommand("list", "List releases", runReleaseList, {}, {"ls"});
  list->Flags().BoolVarP(&releaseListDrafts, "drafts", "", false, "include draft releases");
  list->Flags().BoolVarP(&releaseListPrerelease, "prerelease", "", false, "include pre-release versions");
  list->Flags().IntVarP(&releaseListLimit, "limit", "l", 20, "maximum number of releases to list");
  release->AddCommand(std::move(list));

  release->AddCommand(newCommand("view <tag>", "View release details", runReleaseView, cmdtree::ExactArgs(1), {"show"}));

  auto create = newCommand("create <tag>", "Create a new release", performReleaseCreate, cmdtree::ExactArgs(1));
  auto& cf = create->Flags();
  cf.StringVarP(&releaseCreateTitle, "title", "t", "", "release title");
  cf.StringVarP(&releaseCreateNotes, "notes", "n", "", "release notes");
  cf.BoolVarP(&releaseCreatePrerelease, "prerelease", "", false, "mark as prerelease");
  cf.BoolVarP(&releaseCreateDraft, "draft", "", false, "create as draft");
  cf.StringVarP(&releaseCreateTarget, "target", "T", "", "target commitish (default: default branch)");
  release->AddCommand(std::move(create));

  auto del = newCommand("delete <tag>", "Delete a release", runReleaseDelete, cmdtree::ExactArgs(1), {"rm"});
  del->Flags().BoolVarP(&releaseDeleteForce, "force", "f", false, "skip confirmation");
  del->Flags().BoolVarP(&releaseDeleteForce, "yes", "y", false, "skip confirmation");
  release->AddCommand(std::move(del));

  auto download = newCommand("download <tag>", "Download release assets", runReleaseDownload, cmdtree::ExactArgs(1));
  download->Flags().StringVarP(&releaseDownloadAsset, "asset", "a", "", "asset name to download");
  download->Flags().StringVarP(&releaseDownloadOutput, "output", "o", "", "output path (default: current directory)");
  release->AddCommand(std::move(download));
  return release;
}

}  // namespace kov::cli
