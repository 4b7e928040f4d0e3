#pragma once
// The secrets of the run: every token and password the program has used or
// handed on (to a server, a tool, git) is remembered here, so that text from
// outside the program that echoes one (an error body, a tool's standard
// error, a push mirror's address) shows a mask in its place. The log lines,
// the printers and the error lines all mask through MaskSecrets.
//
// Only the remembered secrets and the password of a "user:password@"
// address are masked; a user name, the rest of an address and the text
// around a secret are left exactly as they came.
#include <cstddef>
#include <string>
#include <string_view>

namespace kov::core {

// The text a secret is replaced by.
inline constexpr std::string_view kSecretMask = "****";

// A secret shorter than this is not remembered: masking every two- or
// three-letter run of a text would leave nothing readable.
inline constexpr std::size_t kShortestMaskedSecret = 4;

// A record's texts (titles, states, branch names, ...) are masked only for
// secrets of at least this many characters: a shorter password ("open",
// "main") is too likely an ordinary word of the record.
inline constexpr std::size_t kShortestRecordSecret = 8;

// Where a text is shown, which decides the secrets it is masked for.
enum class MaskScope {
  // An error line, a log line, a tool's message: every remembered secret. A
  // secret shorter than kShortestRecordSecret counts only where it stands
  // as a word of its own, not as a part of a longer word ("open" in
  // "reopened").
  Lines,
  // A record's texts and the results built from them: the secrets of
  // kShortestRecordSecret characters or more.
  Records,
};

// Remembers a secret for the rest of the run (surrounding blanks are not
// part of it). "user:password" also remembers the password alone.
void RememberSecret(std::string_view secret);

// Remembers a secret the program sends inside a web address (a push
// mirror's password, a password handed to git): as RememberSecret does,
// and the percent-encoded forms an address carries it in.
void RememberAddressSecret(std::string_view secret);

// Remembers the secret of a credential header's value: the value itself,
// or for the "<scheme> <credential>" forms ("Bearer", "token", "Basic") the
// credential after the word (a Basic credential's decoded "user:password"
// as well), so that a server echoing the header shows "Bearer ****".
void RememberCredentialHeader(std::string_view value);

// The text with every remembered secret of the scope replaced by the mask
// (the longest first, so a secret containing another is masked whole), and
// the password of every "scheme://user:password@host" address as well. A
// secret is found even with control characters, escape sequences or
// invisible format characters inside it (core::MakeSkeleton); the span of
// the text it covers is replaced, and every byte around it kept.
std::string MaskSecrets(std::string text, MaskScope scope = MaskScope::Lines);

// Forgets every remembered secret (for tests).
void ForgetSecrets();

}  // namespace kov::core
