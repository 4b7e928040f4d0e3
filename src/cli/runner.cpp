#include "cli/runner.hpp"

#include <cctype>
#include <string_view>

#include "cli/cli.hpp"
#include "routing/routing.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "core/warnings.hpp"
#include "errors/kov_error.hpp"
#include "executor/conventions.hpp"
#include "output/format.hpp"
#include "http/http.hpp"
#include "logger/logger.hpp"
#include "models/errors.hpp"

namespace kov::cli {

namespace {

// Marks an error of the connection step: its text is the cause's.
class connectionStepError : public core::ErrorDetail {
 public:
  explicit connectionStepError(core::Error cause) : cause_(std::move(cause)) {}
  std::string Error() const override { return cause_.what(); }
  core::Error Unwrap() const override { return cause_; }

 private:
  core::Error cause_;
};

bool hasAuthCategory(const core::Error& err) {
  for (core::Error e = err; e; e = e.Unwrap()) {
    if (auto k = std::dynamic_pointer_cast<errors::KOVError>(e.ptr()); k && k->Type == errors::ErrorTypeAuth) {
      return true;
    }
  }
  return false;
}

// What an error says happened: its text without the advice lines a
// structured error adds ("Suggestion: ...", "Help: ..."), which tell what
// to do, not what went wrong.
std::string whatHappened(const core::Error& err) {
  std::string out;
  for (const auto& line : core::Split(err.what(), "\n")) {
    if (line.starts_with("Suggestion: ") || line.starts_with("Help: ")) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

bool isWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether text (already lower-case) ends with word as a whole word.
bool endsWithWord(std::string_view text, std::string_view word) {
  if (!text.ends_with(word)) return false;
  return text.size() == word.size() || !isWordByte(text[text.size() - word.size() - 1]);
}

// Whether the text before a status names it one: "HTTP", "HTTP/1.1",
// "HTTP/2", "status" or "status code", without regard to case, then blanks
// (after a ":" or not).
bool namesAStatus(std::string_view before) {
  auto trimBlanks = [&] {
    while (!before.empty() && isBlank(before.back())) before.remove_suffix(1);
  };
  trimBlanks();
  if (!before.empty() && before.back() == ':') {
    before.remove_suffix(1);
    trimBlanks();
  }
  std::string lower = core::ToLower(before);
  std::string_view tail = lower;
  if (endsWithWord(tail, "http") || endsWithWord(tail, "status") || endsWithWord(tail, "status code")) return true;
  // "HTTP/<version>"
  std::size_t i = tail.size();
  bool digit = false;
  while (i > 0 && (std::isdigit(static_cast<unsigned char>(tail[i - 1])) || tail[i - 1] == '.')) {
    digit = digit || tail[i - 1] != '.';
    --i;
  }
  return digit && endsWithWord(tail.substr(0, i), "http/");
}

// Whether the text before a status is a request in the form kov's errors
// give it, "<METHOD> <url>: " ("GET https://host/x: 401 Unauthorized"); the
// address is one word, whatever digits it holds.
bool namesARequest(std::string_view before) {
  if (!before.ends_with(": ")) return false;
  before.remove_suffix(2);
  std::size_t space = before.rfind(' ');
  if (space == std::string_view::npos || space + 1 == before.size()) return false;
  std::string_view method = before.substr(0, space);
  for (std::string_view m : {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}) {
    if (method.ends_with(m) && (method.size() == m.size() || !isWordByte(method[method.size() - m.size() - 1]))) {
      return true;
    }
  }
  return false;
}

// Whether "401" stands somewhere in text as the HTTP status of an answer:
// a whole word after a blank or an opening bracket or quote (so never part
// of a number, an address, a port, a query or an item's number: "#401",
// "/401", ":4010", "=401"), named a status by the words before it ("HTTP
// 401", "HTTP/1.1 401", "status code: 401") or following a request as kov's
// errors write it ("GET <url>: 401", then a blank or the end).
bool saysStatus401(std::string_view text) {
  for (std::size_t pos = text.find("401"); pos != std::string_view::npos; pos = text.find("401", pos + 1)) {
    std::size_t end = pos + 3;
    if (pos > 0) {
      char b = text[pos - 1];
      if (!isBlank(b) && b != '(' && b != '[' && b != '"' && b != '\'') continue;
    }
    if (end < text.size()) {
      char a = text[end];
      if (isWordByte(a) || a == '/' || a == '-' || a == '#') continue;
      bool decimal = (a == '.' || a == ',') && end + 1 < text.size() &&
                     std::isdigit(static_cast<unsigned char>(text[end + 1]));
      if (decimal) continue;
    }
    std::string_view before = text.substr(0, pos);
    if (namesAStatus(before)) return true;
    if (namesARequest(before) && (end == text.size() || isBlank(text[end]))) return true;
  }
  return false;
}

bool saysLoginRefused(const std::string& text) {
  if (core::Contains(text, "invalid username, password or token") || core::Contains(text, "not authenticated with")) {
    return true;
  }
  std::string lower = core::ToLower(text);
  for (const char* phrase : {"authentication failed", "unauthorized", "bad credentials"}) {
    if (core::Contains(lower, phrase)) return true;
  }
  return saysStatus401(text);
}

core::Result<std::string> selectOne(const Factory& f, const std::string& message,
                                    const std::vector<std::string>& options) {
  prompt::Answer answer;
  prompt::Select p;
  p.Message = message;
  p.Options = options;
  if (auto err = f.askOne(p, answer, {})) return err;
  return answer.Text;
}

}  // namespace

core::Error fromConnectionStep(core::Error err) {
  if (!err) return err;
  return core::MakeError<connectionStepError>(std::move(err));
}

const std::vector<std::string>& platformChoices() {
  static const std::vector<std::string> choices = {"github", "gitlab", "gitea", "forgejo", "bitbucket"};
  return choices;
}

core::Error checkPlatformFlag(const std::string& value) {
  if (value.empty()) return {};
  const auto& kinds = platformChoices();
  if (std::find(kinds.begin(), kinds.end(), value) != kinds.end()) return {};
  return core::Error(errors::New(errors::ErrorTypeInvalidInput,
                                 core::Sprintf("unsupported platform type: %s (valid: %s)", value, core::Join(kinds, ", ")))
                         ->WithSuggestion("Check the value of 'platform'")
                         ->WithContext("field", "platform"));
}

bool isCLIAuthRecoveryError(const core::Error& err) {
  if (!err) return false;
  // Something was created or changed already: running the command again
  // would do it twice.
  if (core::As<models::ErrAfterChange>(err)) return false;
  if (core::As<models::ErrAuth>(err)) return true;
  if (hasAuthCategory(err)) return true;
  // An answer of a platform's API says by its status whether the credential
  // was refused; the words in its body are the server's or the user's own
  // (a title that quotes "HTTP 401", a validation message) and decide
  // nothing.
  if (core::As<http::StatusError>(err)) return http::StatusOf(err) == 401;
  // Otherwise the words count: a tool's error text ("HTTP 401: Bad
  // credentials") or kov's own ("not authenticated with ...").
  return saysLoginRefused(whatHappened(err));
}

namespace {

// The global flags, in their order: name, shorthand, default, help, and the
// field of the session the value goes to.
struct GlobalFlag {
  std::string_view name, shorthand;
  std::string def;
  std::string usage;
  std::string app::Session::*text = nullptr;
  bool app::Session::*on = nullptr;
};

const std::vector<GlobalFlag>& globalFlags() {
  using S = app::Session;
  static const std::vector<GlobalFlag> list = {
      {"remote", "R", "", "git remote to use (default: config defaults.remote or origin)", &S::Remote},
      {"repo", "", "", "owner/repo (override git remote)", &S::Repo},
      {"host", "", "", "platform host (override detection)", &S::Host},
      {"platform", "", "", "force platform type", &S::Platform},
      {"account", "", "", "account/user to use when multiple accounts exist for a host", &S::Account},
      {"output", "o", "table", "output format (" + output::SupportedFormatsHelp() + ")", &S::Output},
      {"no-color", "", "", "disable colored output", nullptr, &S::NoColor},
      {"verbose", "v", "", "verbose output", nullptr, &S::Verbose},
      // Accepted; nothing reads it.
      {"quiet", "q", "", "suppress non-essential output"},
      {"profile-cpu", "", "", "enable CPU profiling (writes to cpu.prof)", nullptr, &S::ProfileCPU},
      {"profile-mem", "", "", "enable memory profiling (writes to mem.prof)", nullptr, &S::ProfileMem},
      {"profile-block", "", "", "enable block profiling (writes to block.prof)", nullptr, &S::ProfileBlock},
      {"profile-trace", "", "", "enable execution trace (writes to trace.out)", nullptr, &S::ProfileTrace},
      {"log-level", "", "", "log level (debug, info, warn, error)", &S::LogLevel},
      {"log-file", "", "", "log file path (default: stderr)", &S::LogFile},
      {"log-format", "", "", "log format (json, text)", &S::LogFormat},
  };
  return list;
}

// The flag of a name that counts for cmd: its own, else the persistent
// flag of the nearest command up to the root (a group's --host before the
// root's).
cmdtree::FlagPtr effectiveFlag(Command& cmd, std::string_view name) {
  if (auto f = cmd.Flags().Lookup(name)) return f;
  for (Command* c = &cmd; c; c = c->Parent()) {
    if (auto f = c->PersistentFlags().Lookup(name)) return f;
  }
  return nullptr;
}

}  // namespace

void registerGlobalFlags(cmdtree::FlagSet& pf) {
  for (const auto& g : globalFlags()) {
    if (g.text) {
      pf.StringP(std::string(g.name), std::string(g.shorthand), g.def, g.usage);
    } else {
      pf.BoolP(std::string(g.name), std::string(g.shorthand), false, g.usage);
    }
  }
}

void readGlobalFlags(Command& cmd, app::Session& s) {
  for (const auto& g : globalFlags()) {
    auto f = effectiveFlag(cmd, g.name);
    if (!f || !f->Val) continue;
    if (g.text) {
      s.*g.text = f->Val->String();
    } else if (g.on) {
      s.*g.on = f->Val->String() == "true";
    }
  }
}

core::Error checkAccountFlag(Command& cmd) {
  auto f = effectiveFlag(cmd, "account");
  if (!f || !f->Changed || !f->Val || !core::TrimSpace(f->Val->String()).empty()) return {};
  std::string use = "use";
  if (auto it = cmd.Annotations.find(std::string(kAccountUseAnnotation)); it != cmd.Annotations.end()) use = it->second;
  return core::Errorf("--account is empty: name the account to %s", use);
}

app::Session globalFlagValues(Command& cmd) {
  app::Session s;
  readGlobalFlags(cmd, s);
  return s;
}

app::SessionPtr newCommandSession(Command* cmd) {
  auto s = std::make_shared<app::Session>();
  s->Output = "table";
  auto io = core::IOStreams::System();
  if (cmd) {
    readGlobalFlags(*cmd, *s);
    if (!cmd->Root()->PersistentFlags().Changed("output")) s->Output.clear();
    io->Out = cmd->OutOrStdout();
    io->ErrOut = cmd->ErrOrStderr();
    io->OutTTY = core::IsTerminal(*io->Out);
    io->ErrTTY = core::IsTerminal(*io->ErrOut);
  }
  s->IO = std::move(io);
  return s;
}

core::Error runAppCommandWithAuthRecovery(const Factory& f, const std::string& name, const AppCommand& fn) {
  return runAppCommandWithAuthRecovery(f, newCommandSession(), name, fn);
}

namespace {

core::Error runWithRecovery(const Factory& f, const app::SessionPtr& session, const std::string& name,
                            const AppCommand& fn) {
  logger::Debug("Running command with auth recovery", "command", name);
  auto first = f.newApp(core::Context::Background(), session);
  if (!first) {
    logger::Error("Failed to create app", "command", name, "error", first.err());
    return first.err();
  }
  core::Error err = fn(core::Context::Background(), **first);
  if (!isCLIAuthRecoveryError(err)) {
    // The error's own line shows what a server said in it.
    if (err) logger::Error("Command failed", "command", name, "error", http::TextWithoutAnswers(err));
    return err;
  }

  logger::Warn("Authentication failed, attempting recovery", "command", name);
  std::string host = (*first)->GetHost();
  if (host.empty()) host = session->Host;
  if (host.empty()) return err;

  logger::Info("Syncing Git credentials after authentication failure", "command", name, "host", host, "account",
               session->Account);
  if (auto syncErr = f.syncGitCredentials(host, session->Account, session->Repo)) {
    return core::Errorf("%w; automatic auth sync failed for %s: %v", err, host, syncErr);
  }
  logger::Info("Auth sync completed, retrying command", "command", name);

  // The first App goes before the second is built.
  first = core::Error();
  auto second = f.newApp(core::Context::Background(), session);
  if (!second) return second.err();
  if (auto retryErr = fn(core::Context::Background(), **second)) {
    return core::Errorf("%w; automatic auth sync completed for %s but retry failed: %v", err, host, retryErr);
  }
  return {};
}

}  // namespace

core::Error runAppCommandWithAuthRecovery(const Factory& f, const app::SessionPtr& session, const std::string& name,
                                          const AppCommand& fn) {
  // What the command's work noted and no executor showed (a change made
  // whose answer did not read whole) follows its lines.
  core::Warnings warnings;
  core::Error err = runWithRecovery(f, session, name, fn);
  auto errOut = session->Streams()->ErrOut;
  executor::WriteWarnings(errOut ? *errOut : *core::Stderr(), warnings.Take());
  return err;
}

core::Error EnsureConnected(const Factory& f, app::App& a) {
  if (auto err = a.DetectPlatform(); err && !a.GetAdapter()) return fromConnectionStep(err);
  if (a.GetHost().empty() || a.GetPlatform().empty()) {
    auto auth = f.loadAuthForHostChoice();
    if (!auth) return core::Errorf("failed to load auth config: %w", auth.err());
    if (a.GetHost().empty()) {
      auto entries = *auth ? (*auth)->ListHosts() : authstore::HostAuthMap{};
      if (entries.empty()) return core::NewError("no authenticated hosts found. Use 'kov auth login' to authenticate first");
      // One stored host is the answer; the question is for a choice.
      auto hosts = getUniqueHosts(entries);
      core::Result<std::string> host = hosts.size() == 1 ? core::Result<std::string>(hosts[0])
                                                         : selectOne(f, "Select host:", hosts);
      if (!host) return core::Errorf("failed to select host: %w", host.err());
      a.SetHost(*host);
      a.GetSession().Host = *host;
    }
    if (a.GetPlatform().empty()) {
      auto platform = selectPlatformForHost(f, a.GetHost());
      if (!platform) return platform.err();
      a.SetPlatform(*platform);
      a.GetSession().Platform = platform->str();
    }
    if (auto err = a.Connect()) return fromConnectionStep(err);
  }
  if (!a.GetAdapter()) return core::Errorf("failed to establish platform connection for %s", a.GetHost());
  return {};
}

std::vector<std::string> getUniqueHosts(const authstore::HostAuthMap& entries) {
  std::vector<std::string> hosts;
  for (const auto& [key, entry] : entries) {
    auto at = key.find('@');
    std::string host = at == std::string::npos ? key : key.substr(at + 1);
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
  }
  return hosts;
}

core::Result<models::PlatformType> selectPlatformForHost(const Factory& f, const std::string& host) {
  std::shared_ptr<authstore::AuthConfig> auth;
  if (auto loaded = f.loadAuthForRouting(); loaded) auth = *loaded;
  std::optional<config::Config> cfg;
  if (auto loaded = config::Load(); loaded) cfg = std::move(*loaded);
  return routing::ResolvePlatformForHostOrAsk(auth.get(), cfg ? &*cfg : nullptr, host,
                                             [&]() -> core::Result<models::PlatformType> {
    auto chosen =
        selectOne(f, core::Sprintf("Unknown platform for host %s. Select platform type:", host), platformChoices());
    if (!chosen) return chosen.err();
    return models::PlatformType(*chosen);
  });
}

}  // namespace kov::cli
