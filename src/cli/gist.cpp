// The `gist` commands (snippets on GitLab and Bitbucket).
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runGistList(Command& cmd, const Args& args) { return notAvailable("gist list"); }

core::Error runGistView(Command& cmd, const Args& args) { return notAvailable("gist view"); }

core::Error runGistCreate(Command& cmd, const Args& args) { return notAvailable("gist create"); }

core::Error runGistDelete(Command& cmd, const Args& args) { return notAvailable("gist delete"); }

std::unique_ptr<Command> newGistCommand() {
  auto gist = newCommand("gist", "Manage gists");

  auto list = newCommand("list", "List gists", runGistList);
  list->Flags().BoolP("public", "p", false, "List only public gists");
  gist->AddCommand(std::move(list));

  gist->AddCommand(newCommand("view <id>", "View gist details", runGistView, cmdtree::ExactArgs(1)));

  auto create = newCommand("create", "Create a gist", runGistCreate);
  create->Flags().StringP("desc", "d", "", "Description for the gist");
  create->Flags().BoolP("public", "p", false, "Create a public gist");
  create->Flags().StringP("filename", "f", "", "Filename for the initial file");
  create->Flags().StringP("content", "c", "", "Content for the initial file");
  (void)create->MarkFlagRequired("filename");
  (void)create->MarkFlagRequired("content");
  gist->AddCommand(std::move(create));

  gist->AddCommand(newCommand("delete <id>", "Delete a gist", runGistDelete, cmdtree::ExactArgs(1)));
  return gist;
}

}  // namespace kov::cli
