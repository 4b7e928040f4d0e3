#pragma once
// The program as git's credential helper: git runs
// `kov auth git-credential get|store|erase`, writes a request of key=value
// lines to standard input and reads the answer from standard output.
//
// `get` answers from the account store (and, when the store knows nothing
// for the host, from the credentials the platforms' tools and the
// environment hold); `store` records the credential git used as the host's
// active account; `erase` changes nothing. Nothing but the answer ever goes
// to standard output.
//
// When the program itself started the exchange (its sync into git, its own
// `git credential fill`; gitcred::StartedForKOV), the program already holds
// the accounts: `store` changes nothing (a pin or a sync never switches the
// host's active account), and `get` answers only from what it can read
// without asking anything, so a run asks for the SSH key's passphrase once.
//
// A credential goes only to the host (and port) it belongs to, over HTTPS,
// or over plain HTTP for an account stored for HTTP. A request whose host
// is not a plain host name, or whose values hold a carriage return, line
// feed or NUL, gets nothing.
#include <functional>
#include <istream>  // the stream forms only (tests)
#include <optional>
#include <string>

#include "authstore/auth_config.hpp"
#include "core/error.hpp"
#include "core/result.hpp"
#include "core/writer.hpp"
#include "credhelper/deps.hpp"
#include "detect/detect.hpp"
#include "gitcred/gitcred.hpp"

namespace kov::credhelper {

struct GitCredentialRequest {
  std::string Protocol;
  std::string Host;
  std::string Path;
  std::string URL;
  std::string Username;
  std::string Password;
};

// Where a request's lines come from: each call gives the next line without
// its line feed and true, false at the end of the input, or the error of a
// failed read. (The program reads its standard input through this rather
// than through the standard streams, whose set-up would cost every
// start-up.)
using LineSource = std::function<core::Result<bool>(std::string& line)>;

// A source over a stream (tests).
inline LineSource StreamLines(std::istream& input) {
  return [&input](std::string& line) -> core::Result<bool> {
    if (std::getline(input, line)) return true;
    if (input.bad()) return core::NewError("read error");
    return false;
  };
}

// The lines of a descriptor, as std::getline gives them: the last line may
// lack its line feed; false once nothing is left. Reads as it goes, so an
// operation that reads nothing waits for nothing.
class FdLineSource {
 public:
  explicit FdLineSource(int fd) : fd_(fd) {}
  core::Result<bool> operator()(std::string& line);

 private:
  int fd_;
  std::string buf_;
  bool eof_ = false;
};

// Serves one request. An empty operation reads the request first and is
// "store" when it carries a password, else "get".
core::Error ExecuteGitCredentialHelper(const std::string& operation, const LineSource& input, core::Writer& output,
                                       const Deps& deps = {});
inline core::Error ExecuteGitCredentialHelper(const std::string& operation, std::istream& input,
                                              core::Writer& output, const Deps& deps = {}) {
  return ExecuteGitCredentialHelper(operation, StreamLines(input), output, deps);
}

// Reads key=value lines to the end of input (blank lines skipped, later
// keys win); a missing host is ErrRequired("host"), a missing protocol
// becomes "https". A value of a known key holding a carriage return or NUL
// is refused.
core::Result<GitCredentialRequest> parseGitCredentialRequest(const LineSource& input);
inline core::Result<GitCredentialRequest> parseGitCredentialRequest(std::istream& input) {
  return parseGitCredentialRequest(StreamLines(input));
}

// The credential for a request, looked up in this order (host exactly as
// given): the request's user, the working copy's pin (consulted only when
// the host has several accounts), the host's active account, its only
// account, its default entry, then outside credentials. Several accounts
// and no way to choose: "multiple accounts configured for %s". Nothing
// anywhere: "no kov credentials configured for %s".
core::Result<std::optional<gitcred::Credential>> resolveGitCredential(const authstore::AuthConfig& store,
                                                                      const GitCredentialRequest& request,
                                                                      const Deps& deps = {});

// Records a request with user and password: the token (an account already
// kept for that user keeps its platform and source), the working copy's pin
// when the request is for the working copy's remote host, and the host's
// active account. Saves only when something changed.
core::Error storeGitCredential(const GitCredentialRequest* request, const Deps& deps = {});

// The working copy's repository ("owner/repo") and its remote's host.
struct WorkingCopyRepository {
  std::string Key;
  std::string Host;
};
std::optional<WorkingCopyRepository> currentWorkingCopy(const Deps& deps = {});
// Just the "owner/repo" of the working copy.
std::optional<std::string> currentRepositoryKey(const Deps& deps = {});

}  // namespace kov::credhelper
