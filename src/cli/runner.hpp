#pragma once
// The common runner of the repository and platform commands, and the
// connection step their work starts with.
//
// A handler checks its own arguments and asks its questions first, then
// hands its work to runAppCommandWithAuthRecovery as one closure:
//
//   return runAppCommandWithAuthRecovery(f, session, "pr view",
//                                        [&](const core::Context& ctx, app::App& a) -> core::Error {
//     if (auto err = EnsureConnected(f, a)) return err;
//     auto pr = executor::ExecutePRView(ctx, a, number);
//     if (!pr) return pr.err();
//     a.GetPrinter()->PrintPR(*pr);
//     return {};
//   });
//
// The runner builds a fresh App for the command line (the factory's newApp)
// and runs the closure.
// When the closure fails because a credential was refused, it writes the
// host's selected stored account into git's credentials once (as
// `auth sync-git` does, through the factory's syncGitCredentials), builds a
// second App and runs the closure once more.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "authstore/auth_config.hpp"
#include "authstore/auth_store.hpp"
#include "cli/commands.hpp"
#include "cli/factory.hpp"
#include "cmdtree/flag.hpp"
#include "config/config.hpp"
#include "core/context.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "models/types.hpp"

namespace kov::cli {

// The work of one command: the context (no deadline) and the command's App.
using AppCommand = std::function<core::Error(const core::Context& ctx, app::App& a)>;

// The global flags (--remote, --repo, --host, --platform, --account,
// --output, --no-color, --verbose, --quiet, the profiling and the logging
// flags), registered as persistent flags of the root. The flags keep their
// values themselves; a command's session is where they are read.
void registerGlobalFlags(cmdtree::FlagSet& pf);

// Writes the global flag values that count for cmd into a session: for each
// name the command's own flag (`auth switch --account`), else the
// persistent flag of the nearest command above it (`auth --host` before
// the root's --host). The one place that reads the global flags.
void readGlobalFlags(Command& cmd, app::Session& s);

// The check of the --account that counts for cmd, before a command does
// anything: given with no name (empty or blank), it names no account, and a
// command must not act as the host's active account instead. The error is
// "--account is empty: name the account to <use>", where use is the
// command's kAccountUseAnnotation ("log out"), else "use".
core::Error checkAccountFlag(Command& cmd);
inline constexpr std::string_view kAccountUseAnnotation = "kov:account-use";

// The global flag values that count for cmd (readGlobalFlags), without
// streams: what a command that does not connect reads.
app::Session globalFlagValues(Command& cmd);

// The session of one command, filled from the global flags as they count
// for cmd (readGlobalFlags): host, platform, account, repository, remote,
// logging, profiling and colour. --output counts only when it was given on
// the command line (as cmd's root records), so that the configuration's
// defaults.output applies otherwise. Without a command the session holds
// the flags' defaults (output "table"). The streams are cmd's output and
// error (the process's own without a command) and standard input.
app::SessionPtr newCommandSession(Command* cmd = nullptr);

// Runs fn on a fresh App for the session; on an authentication failure
// syncs the stored account of the App's host (else of the session's host)
// into git once and runs fn once more on a second fresh App for the same
// session. name is the command's name in the log lines ("pr list", "issue
// close").
//
// Failure texts: a failed sync "<first error>; automatic auth sync failed
// for <host>: <sync error>", a failed retry "<first error>; automatic auth
// sync completed for <host> but retry failed: <retry error>", both keeping
// the first error as the cause. Without any host the first error comes back
// unchanged. Warnings the work noted and did not show itself
// (core::Warnings) follow on the session's error stream.
core::Error runAppCommandWithAuthRecovery(const Factory& f, const app::SessionPtr& session, const std::string& name,
                                          const AppCommand& fn);
// The same on a session of the flags' defaults (newCommandSession()).
core::Error runAppCommandWithAuthRecovery(const Factory& f, const std::string& name, const AppCommand& fn);

// Whether an error means that the platform refused the credential: never
// for an error marked models::ErrAfterChange (something was created or
// changed already, so running the command again would do it twice); else an
// ErrAuth or a KOVError of the authentication category anywhere in the
// chain. An answer of a platform's API (an http::StatusError in the chain)
// counts by its status alone, 401 (http::StatusOf), never by the words in
// its body. Any other error (a tool's, or kov's own) counts when its text
// says so: "not authenticated with", "invalid username, password or
// token", without regard to case "authentication failed", "unauthorized",
// "bad credentials", or "401" where it stands as the HTTP status of an
// answer: a whole number named a status by the words before it ("HTTP
// 401", "HTTP/1.1 401", "status 401", "status code: 401") or following a
// request as kov's errors give it ("GET <url>: 401", then a blank or the
// end). "401" inside a number, an address, a port or an item's
// number ("#401", "/pulls/401", "issue 401", ":14010", "4010") is no
// refusal (the one sync and retry also follows a text that only looks like
// a refusal). The advice of a structured error (its suggestion and help
// lines) is not read.
bool isCLIAuthRecoveryError(const core::Error& err);

// Marks an error of a step that connects or logs in (EnsureConnected marks
// its own; a command that connects by other means marks its errors with
// this). The text stays the error's own.
core::Error fromConnectionStep(core::Error err);

// Completes detection, asks for a host (among the stored accounts' hosts;
// a single one is taken without asking) and a platform when detection found
// none, and connects. A host or
// platform chosen here becomes the host or platform of the App's session
// for the rest of the command (a retry's App sees it). Errors of detecting
// and connecting come back with their own text.
// The stored hosts are read with f's loadAuthForHostChoice, the questions
// asked with its askOne.
core::Error EnsureConnected(const Factory& f, app::App& a);

// The distinct hosts of the account store's keys ("host" or "user@host"),
// in the order of the keys.
std::vector<std::string> getUniqueHosts(const authstore::HostAuthMap& entries);

// The platform of a host from the stored accounts, the configuration, the
// platforms' own tools and the host name; asks the user when none of them
// knows it (the store read with f's loadAuthForRouting, the question asked
// with its askOne).
core::Result<models::PlatformType> selectPlatformForHost(const Factory& f, const std::string& host);

// The platform kinds offered when a host's platform is unknown.
const std::vector<std::string>& platformChoices();

// The check of a --platform value, before a command does anything: empty,
// or one of the platform kinds exactly as written in platformChoices.
// Anything else is an invalid-input error naming the accepted values.
core::Error checkPlatformFlag(const std::string& value);

}  // namespace kov::cli
