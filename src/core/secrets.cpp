#include "core/secrets.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/base64.hpp"
#include "core/strings.hpp"

namespace kov::core {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::string> secrets;  // longest first
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: usable during exit
  return *r;
}

void add(std::string_view secret) {
  secret = TrimSpace(secret);
  if (secret.size() < kShortestMaskedSecret) return;
  auto& r = registry();
  std::lock_guard lk(r.mu);
  if (std::find(r.secrets.begin(), r.secrets.end(), secret) != r.secrets.end()) return;
  auto at = std::find_if(r.secrets.begin(), r.secrets.end(), [&](const auto& s) { return s.size() < secret.size(); });
  r.secrets.insert(at, std::string(secret));
}

bool isSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

// Where the authority of an address that starts at `from` ends: at a path,
// query or fragment, or at anything that cannot be part of an address in
// running text.
std::size_t authorityEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c <= 0x20 || c == 0x7F || std::string_view("/?#\"'<>`\\").find(char(c)) != std::string_view::npos) return i;
  }
  return text.size();
}

std::string maskUserInfo(std::string text) {
  std::string out;
  std::size_t copied = 0;
  for (std::size_t p = text.find("://"); p != std::string::npos; p = text.find("://", p + 3)) {
    std::size_t s = p;
    while (s > 0 && isSchemeChar(text[s - 1])) s--;
    while (s < p && !((text[s] >= 'a' && text[s] <= 'z') || (text[s] >= 'A' && text[s] <= 'Z'))) s++;
    if (s == p) continue;
    std::string scheme = ToLower(std::string_view(text).substr(s, p - s));
    std::size_t a = p + 3;
    std::size_t e = authorityEnd(text, a);
    std::size_t at = std::string_view(text).substr(a, e - a).rfind('@');
    if (at == std::string_view::npos || at == 0) continue;
    at += a;
    std::size_t colon = std::string_view(text).substr(a, at - a).find(':');
    std::size_t from = colon == std::string_view::npos ? a : a + colon + 1;
    if (colon == std::string_view::npos && scheme != "http" && scheme != "https") continue;
    if (from >= at || std::string_view(text).substr(from, at - from) == kSecretMask) continue;
    out.append(text, copied, from - copied);
    out += kSecretMask;
    copied = at;
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

void RememberSecret(std::string_view secret) {
  secret = TrimSpace(secret);
  add(secret);
  // "user:password": the password alone must not show either.
  if (auto colon = secret.find(':'); colon != std::string_view::npos) add(secret.substr(colon + 1));
}

void RememberCredentialHeader(std::string_view value) {
  value = TrimSpace(value);
  auto space = value.find(' ');
  if (space == std::string_view::npos) return add(value);
  std::string_view scheme = value.substr(0, space);
  std::string_view credential = TrimSpace(value.substr(space + 1));
  add(credential);
  if (EqualFold(scheme, "basic")) {
    if (auto decoded = Base64Decode(credential)) RememberSecret(*decoded);
  }
}

std::string MaskSecrets(std::string text) {
  {
    auto& r = registry();
    std::lock_guard lk(r.mu);
    for (const auto& s : r.secrets) {
      for (std::size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + kSecretMask.size())) {
        text.replace(at, s.size(), kSecretMask);
      }
    }
  }
  return maskUserInfo(std::move(text));
}

void ForgetSecrets() {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.secrets.clear();
}

}  // namespace kov::core
