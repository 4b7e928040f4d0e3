#pragma once
// The executors of push mirrors (see executor/conventions.hpp).
#include <cstdint>
#include <string>
#include <vector>

#include "executor/conventions.hpp"
#include "models/options.hpp"
#include "models/records.hpp"

namespace kov::executor {

// What `repo mirror add` is asked for. Password, when given, is used as it
// is; otherwise a stored token may stand in for it (ExecuteRepoMirrorAdd).
struct RepoMirrorAddOptions {
  std::string URL;
  std::string Username;
  std::string Password;
  std::string AuthFrom;     // a host (or URL) whose stored account supplies the credential
  std::string DestAccount;  // the stored account of the mirror's host to use
  std::string Interval;     // empty: "8h0m0s"
  bool SyncOnCommit = false;
  // The user was told that empty credential answers take the stored
  // account (the terminal UI's questions say so): the host's stored account
  // is used when there is one, and the mirror is made without a credential
  // when there is none.
  bool UseStoredAuth = false;
};

// Each takes the owner and repository first; empty ones are the App's.
Result<List<models::RepoMirror>> ExecuteRepoMirrorList(const Context& ctx, App& a, const std::string& owner,
                                                       const std::string& repo, models::RepoMirrorListOptions opts);
Result<models::RepoMirror> ExecuteRepoMirrorAdd(const Context& ctx, App& a, const std::string& owner,
                                                const std::string& repo, RepoMirrorAddOptions opts);
Error ExecuteRepoMirrorRemove(const Context& ctx, App& a, const std::string& owner, const std::string& repo,
                              const std::string& remoteName);
Error ExecuteRepoMirrorSync(const Context& ctx, App& a, const std::string& owner, const std::string& repo);

// The push interval's checks: only h, m and s units, a valid duration, 0 or
// at least ten minutes; the invalid-input error with field "interval".
Error ValidateMirrorInterval(const std::string& interval);
// The checks of a mirror's remote address (surrounding blanks removed, and
// the address sent is that text): no control character anywhere, the ends
// and the fragment included; an address with a scheme must parse as a URL
// (no bad percent escape), use a scheme git pushes over (https, http, ssh,
// git, git+ssh, ssh+git) and name its host plainly (letters, digits, ".",
// "-", "_" or the letters and digits of other scripts, not starting with
// "-", or an IPv6 literal; an optional port), with a user name that does not
// start with "-" once decoded; an address without one must be git's short
// form "host:path" or "user@host:path" with such a host (or an IPv6 address
// in brackets, "[addr]:path") and a path that does not start with "-". An
// address starting with "-", a transport such as "ext::..." or "file:...", a
// local path and an address whose host git reads otherwise than kov (a
// second "@[" host, an ssh or git URL whose escapes or "?"/"#" hide another
// host) are refused. Otherwise the invalid-input error with field "url"
// naming the address. Nothing is sent before these pass.
Error ValidateMirrorURL(const std::string& remoteURL);
// The host whose stored credential serves a mirror URL: the host that git
// would contact, with its ASCII letters in lower case: the host name of a
// URL, or the host of the short form "[user@]host:path"; empty when
// ValidateMirrorURL refuses it.
std::string MirrorCredentialHost(const std::string& remoteURL);

}  // namespace kov::executor
