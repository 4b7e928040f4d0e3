// The `gist` commands (snippets on GitLab and Bitbucket).
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "core/gofmt.hpp"
#include "executor/executor.hpp"

namespace kov::cli {

namespace {

struct GistListOptions {
  bool Public = false;
};

struct GistIDOptions {
  std::string ID;
};

struct GistCreateOptions {
  std::string Description;
  bool Public = false;
  std::string Filename;
  std::string Content;
};

core::Error RunGistList(Connected& r, const GistListOptions& o) {
  return r.print(executor::ExecuteGistList(r.ctx, *r.app.GetAdapter(), o.Public), &output::Printer::PrintGistList);
}

core::Error RunGistView(Connected& r, const GistIDOptions& o) {
  return r.print(executor::ExecuteGistView(r.ctx, *r.app.GetAdapter(), o.ID), &output::Printer::PrintGist);
}

core::Error RunGistCreate(Connected& r, const GistCreateOptions& o) {
  models::GistFile file;
  file.Filename = o.Filename;
  file.Content = o.Content;
  return r.print(executor::ExecuteGistCreate(r.ctx, *r.app.GetAdapter(), o.Description, o.Public, {file}),
                 &output::Printer::PrintGist);
}

core::Error RunGistDelete(Connected& r, const GistIDOptions& o) {
  if (auto err = executor::ExecuteGistDelete(r.ctx, *r.app.GetAdapter(), o.ID)) return err;
  r.out(core::Sprintf("Gist %s deleted\n", o.ID));
  return {};
}

}  // namespace

std::unique_ptr<Command> newGistCommand() {
  auto gist = newCommand("gist", "Manage gists");

  gist->AddCommand(Declare<GistListOptions>(
      {.use = "list",
       .shortText = "List gists",
       .flags = [](cmdtree::FlagSet& f,
                   GistListOptions& o) { f.BoolVarP(&o.Public, "public", "p", false, "List only public gists"); },
       .work = RunGistList}));

  gist->AddCommand(Declare<GistIDOptions>({.use = "view <id>",
                                           .shortText = "View gist details",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&GistIDOptions::ID),
                                           .work = RunGistView}));

  gist->AddCommand(Declare<GistCreateOptions>(
      {.use = "create",
       .shortText = "Create a gist",
       .flags =
           [](cmdtree::FlagSet& f, GistCreateOptions& o) {
             f.StringVarP(&o.Description, "desc", "d", "", "Description for the gist");
             f.BoolVarP(&o.Public, "public", "p", false, "Create a public gist");
             f.StringVarP(&o.Filename, "filename", "f", "", "Filename for the initial file");
             f.StringVarP(&o.Content, "content", "c", "", "Content for the initial file");
           },
       .required = {"filename", "content"},
       .work = RunGistCreate}));

  gist->AddCommand(Declare<GistIDOptions>({.use = "delete <id>",
                                           .shortText = "Delete a gist",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&GistIDOptions::ID),
                                           .work = RunGistDelete}));
  return gist;
}

}  // namespace kov::cli
