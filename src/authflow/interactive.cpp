/*
 * Runs the interactive login that lets the user choose a sign-in method for a forge, then returns
 * the user, the credential and the method used. MethodsForPlatform lists each platform's methods,
 * and AcquireInteractive asks through the UI only when there is more than one. It then hands off
 * to the OAuth, token or password path. Each path prints its progress through the same UI and
 * stops at the first prompt or check that fails. The request's validation and token-creation hooks
 * run only when they are set.
 */
#include "authflow/authflow.hpp"
#include "core/terminal_text.hpp"
#include "models/types.hpp"
#include "util/browser.hpp"

namespace kov::authflow {

std::vector<Method> MethodsForPlatform(std::string_view platform) {
  // OAuth comes first for GitHub and GitLab, so it is what PreselectedMethod offers when OAuth is
  // configured.
  if (platform == models::PlatformGitHub || platform == models::PlatformGitLab) return {MethodOAuth, MethodToken};
  if (platform == models::PlatformGitea || platform == models::PlatformForgejo) {
    return {MethodToken, MethodUsernamePassword};
  }
  // Every other platform gets a single method, so AcquireInteractive skips the selection prompt.
  return {MethodToken};
}

bool OAuthConfigured(std::string_view platform) {
  if (platform == models::PlatformGitHub) return !GitHubOAuthClientID().empty();
  // GitLab's OAuth runs through glab's web login and needs no client ID, so it always counts as
  // configured.
  return platform == models::PlatformGitLab;
}

Method PreselectedMethod(std::string_view platform, const std::vector<Method>& methods) {
  // An empty list yields an empty method, which matches none of the known ones.
  if (methods.empty()) return Method("");
  // Example: GitHub without a client ID gets {OAuth, Token}. OAuth is first but not configured, so
  // the loop below picks Token.
  if (methods.front() != MethodOAuth || OAuthConfigured(platform)) return methods.front();
  for (const auto& m : methods) {
    if (m == MethodToken) return m;
  }
  // With no token method in the list, the first entry is kept even when it is an unconfigured
  // OAuth.
  return methods.front();
}

std::string MethodNote(std::string_view platform, const Method& method) {
  // Only GitHub's OAuth login depends on a setting of this program.
  if (method != MethodOAuth || platform != models::PlatformGitHub || OAuthConfigured(platform)) return "";
  return "not configured: build with KOV_GITHUB_OAUTH_CLIENT_ID or set the KOV_GITHUB_OAUTH_CLIENT_ID environment "
         "variable";
}

namespace {

core::Result<InteractiveResult> viaOAuth(const InteractiveRequest& req, UI& ui) {
  // A request's own OAuth hook takes the place of AcquireOAuth and the request's Flows.
  auto session = req.OAuth ? req.OAuth(req.Platform, req.Host) : AcquireOAuth(req.Platform, req.Host, req.Flows);
  if (!session) return session.err();
  ui.Println("");
  // The user name comes from the server, so it goes through SafeLine before it reaches the
  // terminal.
  ui.Printf("✓ %s OAuth login completed for %s\n", models::PlatformType(req.Platform).DisplayName(),
            core::SafeLine(session->User));
  ui.Println("");
  return InteractiveResult{session->User, session->Token, MethodOAuth};
}

core::Result<InteractiveResult> viaToken(const InteractiveRequest& req, UI& ui) {
  std::string page = TokenGenerationURL(req.Platform, req.Host);
  ui.Printf("\nToken generation URL: %s\n", page);
  // Defaults to yes. A prompt error ends the whole flow.
  auto open = ui.Confirm("Open browser to generate a token?", true);
  if (!open) return open.err();
  if (*open) {
    // A browser that fails to open is only a warning: the URL is already printed and the prompts
    // still follow.
    if (auto err = ui.OpenURL(page)) {
      ui.Printf("Warning: could not open browser: %v\n", err);
      ui.Println("Please manually open the URL above to generate a token.");
    } else {
      ui.Println("Browser opened. Generate your token and paste it below.");
    }
  } else {
    ui.Println("Please open the URL above to generate your token.");
  }
  ui.Println("");

  auto user = ui.PromptUser(req.User, false);
  if (!user) return user.err();
  auto token = ui.PromptToken();
  if (!token) return token.err();

  ui.Println("");
  ui.Println("Validating token...");
  // Without a ValidateToken hook the token is accepted unchecked, and the success line still
  // prints.
  if (req.ValidateToken) {
    if (auto err = req.ValidateToken(req.Platform, req.Host, *token)) {
      return core::Errorf("token validation failed: %w", err);
    }
  }
  ui.Println("✓ Token validated successfully");
  ui.Println("");
  return InteractiveResult{*user, *token, MethodToken};
}

core::Result<InteractiveResult> viaPassword(const InteractiveRequest& req, UI& ui) {
  auto user = ui.PromptUser(req.User, true);
  if (!user) return user.err();
  auto password = ui.PromptPassword();
  if (!password) return password.err();

  ui.Println("");
  ui.Println("Validating password...");
  if (req.ValidatePassword) {
    if (auto err = req.ValidatePassword(req.Platform, req.Host, *user, *password)) {
      return core::Errorf("password validation failed: %w", err);
    }
  }
  ui.Println("✓ Password validated successfully");
  ui.Println("");

  // Without a CreateToken hook the credential is the pair itself: user u and password p give
  // "u:p".
  std::string credential = *user + ":" + *password;
  if (req.CreateToken) {
    ui.Println("Creating access token...");
    auto token = req.CreateToken(req.Platform, req.Host, *user, *password);
    if (!token) return core::Errorf("access token creation failed: %w", token.err());
    ui.Println("✓ Access token created successfully");
    ui.Println("");
    // A created token replaces the user:password pair, so the password is not returned.
    credential = *token;
  }
  return InteractiveResult{*user, credential, MethodUsernamePassword};
}

}  // namespace

core::Result<InteractiveResult> AcquireInteractive(const InteractiveRequest& req, UI& ui) {
  auto methods = MethodsForPlatform(req.Platform);
  // MethodsForPlatform never returns an empty list, so front() is always defined here.
  Method method = methods.front();
  if (methods.size() > 1) {
    auto chosen = ui.SelectMethod(req.Platform, methods);
    if (!chosen) return chosen.err();
    method = *chosen;
  }
  if (method == MethodOAuth) return viaOAuth(req, ui);
  if (method == MethodToken) return viaToken(req, ui);
  if (method == MethodUsernamePassword) return viaPassword(req, ui);
  // Reached only when SelectMethod returns a method outside the three handled above.
  return core::Errorf("unsupported authentication method %q", method);
}

std::string TokenGenerationURL(std::string_view platform, std::string_view host) {
  constexpr std::string_view giteaProjectHost = "gitea.io";
  // A token made on the public service is no use on a self-hosted server, so
  // a named server gets its own page.
  if (platform == models::PlatformGitHub) {
    // An empty host falls back to the public GitHub host. GitLab below does the same with its own
    // public host.
    return core::Sprintf("https://%s/settings/tokens", host.empty() ? models::PublicGitHubHost : host);
  }
  if (platform == models::PlatformGitLab) {
    return core::Sprintf("https://%s/-/user_settings/personal_access_tokens",
                         host.empty() ? models::PublicGitLabHost : host);
  }
  if (platform == models::PlatformGitea) {
    // The Gitea project's domain maps to the public Gitea host; any other host, empty included, is
    // used as given.
    if (host == models::PublicGiteaHost || host == giteaProjectHost) host = models::PublicGiteaHost;
    return core::Sprintf("https://%s/user/settings/applications", host);
  }
  if (platform == models::PlatformForgejo) return core::Sprintf("https://%s/user/settings/applications", host);
  if (platform == models::PlatformBitbucket) {
    // Bitbucket always uses its public host, whatever host was passed.
    return core::Sprintf("https://%s/account/settings/app-passwords", models::PublicBitbucketHost);
  }
  // An unknown platform gets only the host's root page.
  return core::Sprintf("https://%s", host);
}

core::Error OpenURL(const std::string& url) { return util::OpenBrowser(url); }

}  // namespace kov::authflow
