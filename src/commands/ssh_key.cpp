/*
 * Lists, adds and deletes SSH keys through the adapter's SSH key service. Each command first
 * checks that the adapter serves it and otherwise returns the not-connected error naming the
 * command.
 */
#include "commands/ssh_key.hpp"

#include "commands/serving.hpp"
#include "core/gofmt.hpp"
#include "executor/account_resources.hpp"

namespace kov::commands {

namespace {
// The Platform member returning the SSH key service, which adapterFor tests on the connected
// adapter.
constexpr executor::ServiceOf<service::SSHKeyService> keys = &service::Platform::SSHKey;
}  // namespace

core::Error RunSSHKeyList(Connected& r, const SSHKeyListOptions&) {
  auto p = adapterFor(r.app, keys, "ssh-key list");
  if (!p) return p.err();
  return r.print(executor::ExecuteSSHKeyList(r.ctx, **p), &output::Printer::PrintSSHKeyList);
}

core::Error RunSSHKeyAdd(Connected& r, const SSHKeyAddOptions& o) {
  auto p = adapterFor(r.app, keys, "ssh-key add");
  if (!p) return p.err();
  // An added key whose Key text is empty counts as an answer that named no key.
  return r.printCreated([&] { return executor::ExecuteSSHKeyAdd(r.ctx, **p, o); }, &output::Printer::PrintSSHKey,
                        [](const models::SSHKey& made) { return made.Key.empty(); }, "ssh-key list", "SSH key");
}

core::Error RunSSHKeyDelete(Connected& r, const SSHKeyDeleteOptions& o) {
  auto p = adapterFor(r.app, keys, "ssh-key delete");
  if (!p) return p.err();
  if (auto err = executor::ExecuteSSHKeyDelete(r.ctx, **p, o.ID)) return err;
  // The deleted key's ID is printed as a number.
  r.out(core::Sprintf("SSH key %d deleted\n", o.ID));
  return {};
}

}  // namespace kov::commands
