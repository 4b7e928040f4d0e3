// The `release` commands: releases of the current repository.
#include "cli/commands.hpp"
#include "cli/create.hpp"
#include "cli/kit.hpp"
#include "commands/release.hpp"
#include "errors/kov_error.hpp"
#include "interactive/interactive.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

namespace {

// Takes the tag from the first argument. A missing --asset is refused here, before connecting,
// because it is not in .required. An empty --output becomes the asset's name: `--asset app.tar.gz`
// gives Output "app.tar.gz".
core::Error prepareReleaseDownload(const Asker&, const Args& args, ReleaseDownloadOptions& o) {
  o.Tag = args.at(0);
  if (o.Asset.empty()) return errors::ErrRequired("--asset flag");
  if (o.Output.empty()) o.Output = o.Asset;
  return {};
}

// With --title or --notes the release is made from the flags; otherwise the
// fields are asked for, and --prerelease, --draft and --target given beside
// the questions are used.
core::Error performReleaseCreate(const Factory& f, Command& cmd, const Args& args, const ReleaseCreateOptions& o) {
  const std::string& tag = args.at(0);
  // The prompted flow runs only when both --title and --notes are empty. Either one alone makes
  // the release from the flags, and the other is left empty.
  if (o.Title.empty() && o.Notes.empty()) {
    ReleaseFlowGiven given;
    // Changed tells an explicit flag from its default false. The prompted flow is given a value
    // only when the user typed the flag, so `--prerelease=false` still counts as given.
    if (cmd.Flags().Changed("prerelease")) given.prerelease = o.Prerelease;
    if (cmd.Flags().Changed("draft")) given.draft = o.Draft;
    // The target is passed on whether or not it was given; an empty value means none was given.
    given.target = o.Target;
    return performReleaseCreateInteractive(f, cmd, tag, given);
  }
  models::ReleaseCreateOptions opts;
  opts.TagName = tag;
  opts.Name = o.Title;
  opts.Body = o.Notes;
  opts.IsPrerelease = o.Prerelease;
  opts.IsDraft = o.Draft;
  opts.Target = o.Target;
  return RunCommand<models::ReleaseCreateOptions>(f, newCommandSession(&cmd), "release create", opts, RunReleaseCreate);
}

core::Error performReleaseDelete(const Factory& f, Command& cmd, const Args& args, const ReleaseDeleteOptions& o) {
  // With --force (or --yes, which sets the same field) the confirmation is skipped entirely.
  if (!o.Force) {
    auto confirm = Asker(f, newCommandSession(&cmd)).confirmations();
    confirm.SkipWith = "--force";
    // proceedAfter turns the answer into a result. An error ends the command with that error, and
    // a "no" ends it with no error and nothing deleted.
    auto go = proceedAfter(cmd, confirm.ConfirmReleaseDelete(args.at(0)));
    if (!go) return go.err();
    if (!*go) return {};
  }
  // o is const, so a copy carries the tag taken from the argument to the work.
  ReleaseDeleteOptions del = o;
  del.Tag = args.at(0);
  return RunCommand<ReleaseDeleteOptions>(f, newCommandSession(&cmd), "release delete", del, RunReleaseDelete);
}

}  // namespace

std::unique_ptr<Command> newReleaseCommand(const Factory& f) {
  auto release = newCommand("release", "Manage releases");
  const auto one = cmdtree::ExactArgs(1);

  release->AddCommand(Declare<ReleaseListOptions>(f, {
      .use = "list", .shortText = "List releases", .aliases = {"ls"},
      .flags = [](cmdtree::FlagSet& f, ReleaseListOptions& o) {
        f.BoolVarP(&o.Drafts, "drafts", "", false, "include draft releases");
        f.BoolVarP(&o.Prerelease, "prerelease", "", false, "include pre-release versions");
        // The release list is capped at 20 entries unless --limit is given.
        f.IntVarP(&o.Limit, "limit", "l", 20, "maximum number of releases to list");
      },
      .work = RunReleaseList}));

  release->AddCommand(Declare<ReleaseViewOptions>(f, {.use = "view <tag>", .shortText = "View release details",
                                                   .args = one, .aliases = {"show"},
                                                   .prepare = FirstArgInto(&ReleaseViewOptions::Tag),
                                                   .work = RunReleaseView}));

  release->AddCommand(Declare<ReleaseCreateOptions>(f, {
      .use = "create <tag>", .shortText = "Create a new release", .args = one,
      .flags = [](cmdtree::FlagSet& f, ReleaseCreateOptions& o) {
        f.StringVarP(&o.Title, "title", "t", "", "release title");
        f.StringVarP(&o.Notes, "notes", "n", "", "release notes");
        f.BoolVarP(&o.Prerelease, "prerelease", "", false, "mark as prerelease");
        f.BoolVarP(&o.Draft, "draft", "", false, "create as draft");
        f.StringVarP(&o.Target, "target", "T", "", "target commitish (default: default branch)");
      },
      .handle = performReleaseCreate}));

  release->AddCommand(Declare<ReleaseDeleteOptions>(f, {
      .use = "delete <tag>", .shortText = "Delete a release", .args = one, .aliases = {"rm"},
      .flags = [](cmdtree::FlagSet& f, ReleaseDeleteOptions& o) {
        f.BoolVarP(&o.Force, "force", "f", false, "skip confirmation");
        // --force and --yes bind the same field, so either flag sets Force.
        f.BoolVarP(&o.Force, "yes", "y", false, "skip confirmation");
      },
      .handle = performReleaseDelete}));

  release->AddCommand(Declare<ReleaseDownloadOptions>(f, {
      .use = "download <tag>", .shortText = "Download release assets", .args = one,
      .flags = [](cmdtree::FlagSet& f, ReleaseDownloadOptions& o) {
        f.StringVarP(&o.Asset, "asset", "a", "", "asset name to download");
        f.StringVarP(&o.Output, "output", "o", "", "output path (default: current directory)");
      },
      .prepare = prepareReleaseDownload, .work = RunReleaseDownload}));
  return release;
}

}  // namespace kov::cli
