#pragma once
// The program's one channel into git's own credential storage: asks git for
// a stored credential (`git credential fill`), hands one to git for storing
// (`git credential approve`) and writes the credential user name of a host
// into the global or local git configuration. Git consults whatever helpers
// the user configured; nothing here reads a helper's storage itself.
//
// Every git run gets GIT_TERMINAL_PROMPT=0, GCM_INTERACTIVE=never and
// GIT_ASKPASS=true, so no helper asks anything on the terminal. The
// credential exchanges (fill, approve) also get KOV_GIT_CREDENTIAL_FROM_KOV=1:
// git hands its environment to the helpers it starts, so the program's own
// helper knows that the program itself is talking to git.
#include <functional>
#include <string>

#include "core/context.hpp"
#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "process/process.hpp"

namespace kov::gitcred {

// The variable that marks a credential exchange the program itself started.
inline constexpr const char* FromKOVVariable = "KOV_GIT_CREDENTIAL_FROM_KOV";

// Whether this process was started by git for a credential exchange that
// the program itself started (FromKOVVariable is set to "1").
bool StartedForKOV();

// What git answers for a host: the user name (may be empty) and the
// password or token.
struct Credential {
  std::string Username;
  std::string Password;

  // The masked form for logs and screens: "user:****", or "****" alone
  // without a user name. A secret shorter than MaskRevealMinLength shows
  // nothing of itself; a longer one its first and last four bytes around
  // "****".
  std::string String() const;
  friend bool operator==(const Credential&, const Credential&) = default;
};

// The shortest secret whose ends the masked form shows.
inline constexpr std::size_t MaskRevealMinLength = 24;

// Asks `git credential fill` for host (protocol "https" when empty) and user
// (may be empty). Git runs in the background; the call waits until git
// answers or ctx ends, and on a time-out returns "git credential fill timed
// out" and leaves git to finish by itself (within FillProcessTimeout, or the
// caller's deadline when that is later).
//
// A plain function: code that wants another answer takes a fill operation
// of its own (appDeps::fillGitCredential, credhelper::Deps::gitCredentialFill),
// whose default is this one.
core::Result<Credential> Fill(const core::Context& ctx, const std::string& host, const std::string& protocol,
                              const std::string& user);

// The longest a git left behind by Fill may run.
inline constexpr core::Duration FillProcessTimeout = core::Second * 30;

// Hands host, user and password to `git credential approve`; the run ends
// with ctx (or after the tools' default deadline when ctx has none). git
// runs through runner (process::RunCommand when empty).
core::Error Approve(const core::Context& ctx, const std::string& host, const std::string& protocol,
                    const std::string& user, const std::string& password, const process::Runner& runner = {});

// The file `git config --global` writes: $GIT_CONFIG_GLOBAL, else
// ~/.gitconfig, unless that is missing and the XDG one
// ($XDG_CONFIG_HOME/git/config, else ~/.config/git/config) exists; empty
// without a home directory.
std::string GlobalConfigPath();

// Creates the global git configuration file, empty and open to the user
// only (0600), when it does not exist yet and its directory does. Git keeps
// a configuration file's mode when it rewrites it, so the helper command
// the program then writes there is not left group- or world-writable,
// whatever the umask. An existing file is left as it is. Called before each
// git run that may create the file.
core::Error EnsurePrivateGlobalConfig();

// Writes credential.https://<host>.username into the working copy's git
// configuration (with the working directory declared safe for that run) or
// into the global one (made private first, EnsurePrivateGlobalConfig).
core::Error ConfigureLocalUsername(const std::string& host, const std::string& user);
core::Error ConfigureGlobalUsername(const std::string& host, const std::string& user);

// The request git reads on standard input: protocol, host, then username and
// password when not empty, then an empty line. A value holding a carriage
// return, line feed or NUL is refused: it would let one value write further
// attributes into the request.
core::Result<std::string> BuildCredentialInput(const std::string& host, const std::string& protocol,
                                               const std::string& user, const std::string& password);

// Reads git's answer: the last "username=" and "password=" lines (the value
// is everything after the first "=", trimmed); a line over 64 KiB ends the
// reading. No password: "no password/token found in git credentials".
core::Result<Credential> ParseCredentialOutput(const std::string& output);

}  // namespace kov::gitcred
