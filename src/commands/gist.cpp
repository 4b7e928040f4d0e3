/*
 * Runs the gist commands on the platform's gist service. Each command first asks adapterFor for an
 * adapter that offers the service, passing its own name for the failure message. It then calls the
 * executor and prints, keeps or reports the outcome.
 */
#include "commands/gist.hpp"

#include "commands/serving.hpp"
#include "core/gofmt.hpp"
#include "executor/account_resources.hpp"

namespace kov::commands {

namespace {
// Picks the gist service out of a platform; every command here passes it to adapterFor.
constexpr executor::ServiceOf<service::GistService> gists = &service::Platform::Gist;
}  // namespace

core::Error RunGistList(Connected& r, const GistListOptions& o) {
  auto p = adapterFor(r.app, gists, "gist list");
  if (!p) return p.err();
  return r.print(executor::ExecuteGistList(r.ctx, **p, o.Public), &output::Printer::PrintGistList);
}

core::Error RunGistView(Connected& r, const GistIDOptions& o) {
  auto p = adapterFor(r.app, gists, "gist view");
  if (!p) return p.err();
  return r.print(executor::ExecuteGistView(r.ctx, **p, o.ID), &output::Printer::PrintGist);
}

core::Error RunGistCreate(Connected& r, const GistCreateOptions& o) {
  auto p = adapterFor(r.app, gists, "gist create");
  if (!p) return p.err();
  models::GistFile file;
  file.Filename = o.Filename;
  file.Content = o.Content;
  // Creates a gist of one file from the options. A gist whose answer carries no URL counts as
  // unnamed, which adds the hint to run 'gist list'.
  return r.printCreated([&] { return executor::ExecuteGistCreate(r.ctx, **p, o.Description, o.Public, {file}); },
                        &output::Printer::PrintGist, [](const models::Gist& made) { return made.URL.empty(); },
                        "gist list", "gist");
}

core::Error RunGistDelete(Connected& r, const GistIDOptions& o) {
  auto p = adapterFor(r.app, gists, "gist delete");
  if (!p) return p.err();
  if (auto err = executor::ExecuteGistDelete(r.ctx, **p, o.ID)) return err;
  // The ID is echoed as given; through out(), nothing is shown and nothing is kept when results
  // are kept.
  r.out(core::Sprintf("Gist %s deleted\n", o.ID));
  return {};
}

}  // namespace kov::commands
