// The terminal UI's login.
#include "tui/login.hpp"

#include "core/gofmt.hpp"
#include "core/writer.hpp"
#include "hostname/hostname.hpp"
#include "models/types.hpp"
#include "tui/inputs.hpp"

namespace kov::tui {

// Each UI hook forwards to the terminal UI's question of the same kind, so the shared dialogue
// asks through the same prompts as the menus.
core::Result<bool> tuiAuthUI::Confirm(const std::string& question, bool defaultAnswer) {
  return AskForConfirm(question, defaultAnswer);
}

core::Error tuiAuthUI::OpenURL(const std::string& url) { return authflow::OpenURL(url); }

// Formatted text goes straight to standard output through core::Stdout(); a failed write is
// dropped.
void tuiAuthUI::Printf(std::string_view format, std::span<const core::Value> args) {
  (void)core::Stdout()->Write(core::SprintfV(format, args));
}

void tuiAuthUI::Println(const std::string& line) { (void)core::Stdout()->Write(line + "\n"); }

core::Result<std::string> tuiAuthUI::PromptPassword() { return AskForPassword(); }
core::Result<std::string> tuiAuthUI::PromptToken() { return AskForToken(); }
core::Result<std::string> tuiAuthUI::PromptUser(const std::string& defaultUser, bool required) {
  return AskForUserWithDefault(defaultUser, required);
}

core::Result<authflow::Method> tuiAuthUI::SelectMethod(const std::string& platform,
                                                       const std::vector<authflow::Method>& methods) {
  // A known platform kind is shown by its proper name, e.g. "gitlab" as "GitLab"; any other kind
  // is shown exactly as given.
  static const std::pair<const char*, const char*> names[] = {
      {"github", "GitHub"}, {"gitlab", "GitLab"}, {"gitea", "Gitea"}, {"forgejo", "Forgejo"}, {"bitbucket", "Bitbucket"}};
  std::string display = platform;
  for (const auto& [kind, name] : names) {
    if (platform == kind) display = name;
  }
  std::vector<std::string> options, notes;
  bool noted = false;
  for (const auto& m : methods) {
    options.push_back(m.str());
    notes.push_back(authflow::MethodNote(platform, m));
    noted = noted || !notes.back().empty();
  }
  // Notes are passed only when at least one method has one; with all of them empty the list is
  // cleared, so no notes are shown.
  if (!noted) notes.clear();
  // The chosen text is turned back into a Method; a cancelled prompt returns its error unchanged.
  auto chosen = AskForAuthMethod(display, options, authflow::PreselectedMethod(platform, methods).str(), notes);
  if (!chosen) return chosen.err();
  return authflow::Method(*chosen);
}

core::Error ExecuteLogin(const Deps& deps, const std::string& platformIn, const std::string& hostIn, const std::string& userIn,
                         const std::string& tokenIn) {
  std::string platform = platformIn, host = hostIn, user = userIn, token = tokenIn;
  if (platform.empty()) {
    auto p = AskForPlatform();
    if (!p) return p.err();
    platform = *p;
  }
  if (host.empty()) {
    auto h = AskForHost(platform);
    if (!h) return h.err();
    host = *h;
  }
  // The host (perhaps the platform's default) is named before anything is
  // asked: the secret goes there.
  tuiAuthUI ui;
  ui.Printf("Logging in to %s (%s)\n", hostname::NormalizeHost(host), models::PlatformType(platform).DisplayName());
  // The dialogue runs only when both user and token are missing; if one of them was given, only
  // the other is asked for below, e.g. a given user leads straight to the token question.
  if (user.empty() && token.empty()) {
    authflow::InteractiveRequest req;
    req.Platform = platform;
    req.Host = host;
    req.CreateToken = [](const std::string& platform, const std::string& host, const std::string& user,
                         const std::string& password) {
      return authflow::ExchangePasswordForToken(platform, host, user, password);
    };
    req.ValidateToken = deps.validateToken;
    req.ValidatePassword = deps.validatePassword;
    auto r = deps.acquireInteractive(req, ui);
    if (!r) return r.err();
    user = r->User;
    token = r->Token;
  }
  if (user.empty()) {
    auto u = AskForUserWithDefault("", true);
    if (!u) return u.err();
    user = *u;
  }
  if (token.empty()) {
    auto t = AskForToken();
    if (!t) return t.err();
    token = *t;
  }
  // The stored value is not used; only whether deps.login failed decides the result.
  auto stored = deps.login(host, platform, user, token);
  return stored ? core::Error() : stored.err();
}

}  // namespace kov::tui
