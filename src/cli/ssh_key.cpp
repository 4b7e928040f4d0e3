// The `ssh-key` commands: the SSH keys of the authenticated user.
#include "cli/commands.hpp"
#include "cli/kit.hpp"
#include "cmdtree/flag.hpp"
#include "commands/ssh_key.hpp"
#include "core/gofmt.hpp"

namespace kov::cli {

using namespace commands;  // the options and the work of these commands

// Builds the `ssh-key` parent command with three subcommands. Each subcommand is declared through
// Declare with its own options type. Its work function gets those options as the flags or the
// prepare step filled them.
std::unique_ptr<Command> newSSHKeyCommand(const Factory& f) {
  auto key = newCommand("ssh-key", "Manage SSH keys");
  key->AddCommand(Declare<SSHKeyListOptions>(f, {.use = "list", .shortText = "List SSH keys", .work = RunSSHKeyList}));

  key->AddCommand(Declare<models::SSHKeyAddOptions>(f,
      {.use = "add",
       .shortText = "Add an SSH key",
       .flags =
           [](cmdtree::FlagSet& f, models::SSHKeyAddOptions& o) {
             // Both flags default to "" and are listed under `.required`, so `add` needs `-t` and
             // `-k` given explicitly.
             f.StringVarP(&o.Title, "title", "t", "", "Title for the SSH key");
             f.StringVarP(&o.Key, "key", "k", "", "Public key string");
           },
       .required = {"title", "key"},
       .work = RunSSHKeyAdd}));

  key->AddCommand(Declare<SSHKeyDeleteOptions>(f,
      {.use = "delete <id>",
       .shortText = "Delete an SSH key",
       .args = cmdtree::ExactArgs(1),
       .prepare =
           [](const Asker&, const Args& args, SSHKeyDeleteOptions& o) -> core::Error {
             // ExactArgs(1) ensures that `args.at(0)` exists. It is parsed as a base-10 integer,
             // and a text such as "abc" is returned as the wrapped "invalid SSH key ID" error.
             auto n = cmdtree::ParseGoInt(args.at(0), 10);
             if (!n) return core::Errorf("invalid SSH key ID: %w", n.err());
             o.ID = *n;
             return {};
           },
       .work = RunSSHKeyDelete}));
  return key;
}

}  // namespace kov::cli
