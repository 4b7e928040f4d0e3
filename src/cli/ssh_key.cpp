// The `ssh-key` commands: the SSH keys of the authenticated user.
#include "cli/commands.hpp"

namespace kov::cli {

core::Error runSSHKeyList(Command& cmd, const Args& args) { return notAvailable("ssh-key list"); }

core::Error runSSHKeyAdd(Command& cmd, const Args& args) { return notAvailable("ssh-key add"); }

core::Error runSSHKeyDelete(Command& cmd, const Args& args) { return notAvailable("ssh-key delete"); }

std::unique_ptr<Command> newSSHKeyCommand() {
  auto key = newCommand("ssh-key", "Manage SSH keys");
  key->AddCommand(newCommand("list", "List SSH keys", runSSHKeyList));

  auto add = newCommand("add", "Add an SSH key", runSSHKeyAdd);
  add->Flags().StringP("title", "t", "", "Title for the SSH key");
  add->Flags().StringP("key", "k", "", "Public key string");
  (void)add->MarkFlagRequired("title");
  (void)add->MarkFlagRequired("key");
  key->AddCommand(std::move(add));

  key->AddCommand(newCommand("delete <id>", "Delete an SSH key", runSSHKeyDelete, cmdtree::ExactArgs(1)));
  return key;
}

}  // namespace kov::cli
