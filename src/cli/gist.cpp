// The `gist` commands (snippets on GitLab and Bitbucket).
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "commands/gist.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

// Every gist command is declared with `.work`, so each one runs through RunConnected after its
// arguments are stored.
std::unique_ptr<Command> newGistCommand(const Factory& f) {
  auto gist = newCommand("gist", "Manage gists");

  // The flag lambda's parameter f is the flag set and hides the Factory f; -p limits the list to
  // public gists.
  gist->AddCommand(Declare<GistListOptions>(f,
      {.use = "list",
       .shortText = "List gists",
       .flags = [](cmdtree::FlagSet& f,
                   GistListOptions& o) { f.BoolVarP(&o.Public, "public", "p", false, "List only public gists"); },
       .work = RunGistList}));

  // `view` and `delete` share GistIDOptions: the single argument is stored as the ID text, and no
  // number is parsed because `.number` is not set.
  gist->AddCommand(Declare<GistIDOptions>(f, {.use = "view <id>",
                                           .shortText = "View gist details",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&GistIDOptions::ID),
                                           .work = RunGistView}));

  // Description and visibility are optional; the two required names are marked by declareErased,
  // so the command tree rejects a create without both of them before RunGistCreate runs.
  gist->AddCommand(Declare<GistCreateOptions>(f,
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

  gist->AddCommand(Declare<GistIDOptions>(f, {.use = "delete <id>",
                                           .shortText = "Delete a gist",
                                           .args = cmdtree::ExactArgs(1),
                                           .prepare = FirstArgInto(&GistIDOptions::ID),
                                           .work = RunGistDelete}));
  return gist;
}

}  // namespace kov::cli
