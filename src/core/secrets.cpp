#include "core/secrets.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include <utf8proc.h>

#include "core/base64.hpp"
#include "core/strings.hpp"
#include "core/terminal_text.hpp"
#include "core/utf8.hpp"

namespace kov::core {

namespace {

struct Secret {
  std::string text;       // as it is looked for: its skeleton
  std::size_t chars = 0;  // its length in characters
};

struct Registry {
  std::mutex mu;
  std::vector<Secret> secrets;  // longest first
};

Registry& registry() {
  static Registry* r = new Registry();  // never destroyed: usable during exit
  return *r;
}

std::size_t characters(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); n++) i += std::max<std::size_t>(1, DecodeRune(s, i).size);
  return n;
}

void add(std::string_view secret) {
  secret = TrimSpace(secret);
  if (secret.size() < kShortestMaskedSecret) return;
  // A secret holds no control character (one that does is never sent), but
  // it is looked for as a reader sees it all the same.
  std::string text = MakeSkeleton(secret, Sequences::Removed).text;
  if (text.empty()) return;
  auto& r = registry();
  std::lock_guard lk(r.mu);
  if (std::any_of(r.secrets.begin(), r.secrets.end(), [&](const Secret& s) { return s.text == text; })) return;
  auto at = std::find_if(r.secrets.begin(), r.secrets.end(), [&](const auto& s) { return s.text.size() < text.size(); });
  std::size_t chars = characters(text);
  r.secrets.insert(at, Secret{std::move(text), chars});
}

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isAlpha(c) || (c >= '0' && c <= '9'); }

bool isSchemeChar(char c) { return isAlnum(c) || c == '+' || c == '-' || c == '.'; }

// Whether the text holds a line break or a tab between the skeleton's
// bytes at a and a + 1: they stand in different lines or fields, however
// the skeleton joins them.
bool brokenAfter(std::string_view text, const Skeleton& k, std::size_t a) {
  std::size_t from = k.Offset(a) + 1;
  std::string_view between = text.substr(from, k.Offset(a + 1) - from);
  return between.find_first_of("\t\n\v\f\r") != std::string_view::npos;
}

// Whether the character at t[i] ends an address's authority in running
// text: a path, query or fragment, a blank, what quotes an address ('"',
// "<", ">", "\\", "`"), and outside ASCII a separator or a punctuation mark
// (the full-width comma that follows an address in CJK text). Anything else
// may stand in a typed user name or password: letters of any script, "{",
// "}", "|", "^" and the rest of ASCII.
bool endsAuthority(std::string_view t, std::size_t i) {
  auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return c <= 0x20 || c == 0x7F || std::string_view("/?#\"<>\\`").find(char(c)) != std::string_view::npos;
  DecodedRune d = DecodeRune(t, i);
  if (d.rune == RuneError && d.size == 1) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(d.rune))) {
    case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS: case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF: case UTF8PROC_CATEGORY_PO:
      return true;
    default:
      return false;
  }
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether s is a user name as an address writes it: ASCII letters and
// digits, "-._~", the sub-delimiters "!$&'()*+,;=" and "%XX" escapes, and
// "@" (an e-mail address is often written as the user unescaped). Text that
// runs on from an address into other words ("example.comの管理者",
// "example.com)|[mail](mailto") holds something else, and what follows its
// ":" is no password.
bool isUserInfoName(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
      i += 2;
    } else if (!isAlnum(c) && std::string_view("-._~!$&'()*+,;=@").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// A letter, digit or underscore: a secret next to one is part of a longer
// word.
bool isWordChar(char c) { return isAlnum(c) || c == '_'; }

// The percent-encoded form of s: every byte but letters, digits, "-._~"
// and the characters of `plain` as "%XX".
std::string percentEncoded(std::string_view s, std::string_view plain, const char* hex) {
  std::string out;
  for (char c : s) {
    if (isAlnum(c) || std::string_view("-._~").find(c) != std::string_view::npos ||
        plain.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      unsigned char b = static_cast<unsigned char>(c);
      out += '%';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

// A span of the text to replace by the mask, [from, to).
struct Span {
  std::size_t from, to;
};

// The spans of the passwords of "scheme://user:password@" addresses in the
// skeleton of text. The authority ends where running text ends an address
// (endsAuthority, or a line break or a tab between its characters); its
// user information at its last "@", and the password runs from the first
// ":" of it to that "@", whatever characters it holds, when what stands
// before that ":" is a user name (isUserInfoName). A user name alone is no
// secret.
void findPasswords(std::string_view text, const Skeleton& k, std::vector<Span>& out) {
  std::string_view t = k.text;
  for (std::size_t p = t.find("://"); p != std::string_view::npos; p = t.find("://", p + 3)) {
    std::size_t s = p;
    while (s > 0 && isSchemeChar(t[s - 1])) s--;
    while (s < p && !isAlpha(t[s])) s++;
    if (s == p) continue;
    std::size_t a = p + 3;
    std::size_t e = a;
    while (e < t.size() && !endsAuthority(t, e) && !brokenAfter(text, k, e - 1)) e++;
    std::size_t at = t.substr(a, e - a).rfind('@');
    if (at == std::string_view::npos) continue;
    at += a;
    std::size_t colon = t.substr(a, at - a).find(':');
    if (colon == std::string_view::npos || !isUserInfoName(t.substr(a, colon))) continue;
    std::size_t from = a + colon + 1;
    if (from >= at) continue;
    // All between the colon and the "@" in the text, what the skeleton
    // leaves out included: an escape's introducer there would otherwise
    // outlive the mask and swallow what follows it.
    out.push_back({k.Offset(from - 1) + 1, k.Offset(at)});
  }
}

// The spans of the remembered secrets in the skeleton of text: the longest
// first, none inside another's.
void findSecrets(std::string_view text, const Skeleton& k, const std::vector<Secret>& secrets, MaskScope scope,
                 std::vector<Span>& out) {
  // The spans taken in the skeleton, apart from each other: the start of
  // each by its end. A span overlaps one of them only if it overlaps the
  // first that ends after its start.
  std::map<std::size_t, std::size_t> taken;
  auto free = [&](std::size_t from, std::size_t to) {
    auto next = taken.upper_bound(from);
    return next == taken.end() || next->second >= to;
  };
  const std::string& t = k.text;
  // Whether the skeleton's bytes at a and a + 1 are one word: both word
  // characters, and no line break or tab between them in the text.
  auto joined = [&](std::size_t a) { return isWordChar(t[a]) && isWordChar(t[a + 1]) && !brokenAfter(text, k, a); };
  for (const auto& secret : secrets) {
    bool shortSecret = secret.chars < kShortestRecordSecret;
    if (shortSecret && scope == MaskScope::Records) continue;
    const std::string& s = secret.text;
    for (std::size_t at = t.find(s); at != std::string::npos;) {
      std::size_t end = at + s.size();
      bool inWord = shortSecret && ((at > 0 && joined(at - 1)) || (end < t.size() && joined(end - 1)));
      if (inWord || !free(at, end)) {
        at = t.find(s, at + 1);
        continue;
      }
      taken.emplace(end, at);
      out.push_back({k.Offset(at), k.Offset(end - 1) + 1});
      at = t.find(s, end);
    }
  }
}

// Whether the text holds nothing a skeleton leaves out: then it is its own
// skeleton.
bool plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b >= 0x7F;
  });
}

// Every span to mask in the text: the secrets and passwords as a terminal
// shows the text (whole escape sequences gone), as a format that escapes
// controls shows it (only the control characters gone), and with what
// sequences swallowed read as it stands (a secret cut in two by a string
// command's introducer).
std::vector<Span> spansOf(const std::string& text, const std::vector<Secret>& secrets, MaskScope scope) {
  std::vector<Span> spans;
  auto look = [&](const Skeleton& k) {
    findSecrets(text, k, secrets, scope, spans);
    findPasswords(text, k, spans);
  };
  if (plain(text)) {
    look(Skeleton{text, {{0, 0}}});
  } else {
    Skeleton whole = MakeSkeleton(text, Sequences::Removed);
    look(whole);
    // Without an ESC or a C1 character (U+0080 to U+00BF lead with 0xC2)
    // there is no sequence, and the other skeletons are this one.
    if (text.find_first_of("\x1b\xc2") == std::string::npos) return spans;
    Skeleton kept = MakeSkeleton(text, Sequences::Kept);
    if (kept.text != whole.text) look(kept);
    Skeleton opened = MakeSkeleton(text, Sequences::Opened);
    if (opened.text != kept.text) look(opened);
  }
  return spans;
}

// The text with each span replaced by the mask; overlapping spans are one,
// and the text between them stays as it was.
std::string replaced(const std::string& text, std::vector<Span> spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size();) {
    Span s = spans[i++];
    while (i < spans.size() && spans[i].from < s.to) s.to = std::max(s.to, spans[i++].to);
    out.append(text, copied, s.from - copied);
    out += kSecretMask;
    copied = s.to;
  }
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

void RememberAddressSecret(std::string_view secret) {
  secret = TrimSpace(secret);
  RememberSecret(secret);
  // As the program writes a password into an address (what "$&+,;=" leave
  // plain), and with every reserved character escaped, in either case of
  // hexadecimal digits.
  for (const char* hex : {"0123456789ABCDEF", "0123456789abcdef"}) {
    add(percentEncoded(secret, "$&+,;=", hex));
    add(percentEncoded(secret, "", hex));
  }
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

std::string MaskSecrets(std::string text, MaskScope scope) {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  const auto& secrets = r.secrets;
  if (secrets.empty() && text.find("://") == std::string::npos) return text;

  // A mask takes the place of what it covers, escape sequence introducers
  // included, and the text after it may then read otherwise (a string
  // command that hid a copy of a secret is gone): the masked text is looked
  // at again until nothing more is found. Each round after the first masks
  // something other than masks, so the rounds come to an end.
  for (bool first = true;; first = false) {
    std::vector<Span> spans = spansOf(text, secrets, scope);
    if (!first) {
      std::erase_if(spans, [&](const Span& s) {
        return std::all_of(text.begin() + s.from, text.begin() + s.to, [](char c) { return c == kSecretMask[0]; });
      });
    }
    if (spans.empty()) return text;
    text = replaced(text, std::move(spans));
  }
}

void ForgetSecrets() {
  auto& r = registry();
  std::lock_guard lk(r.mu);
  r.secrets.clear();
}

}  // namespace kov::core
