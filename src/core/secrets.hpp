#pragma once
// The secrets of the run: every token and password the program has used or
// handed on (to a server, a tool, git) is remembered here, so that text from
// outside the program that echoes one (an error body, a tool's standard
// error, a push mirror's address) shows a mask in its place. The log lines,
// the printers and the error lines all mask through MaskSecrets.
#include <cstddef>
#include <string>
#include <string_view>

namespace kov::core {

// The text a secret is replaced by.
inline constexpr std::string_view kSecretMask = "****";

// A secret shorter than this is not remembered: masking every two- or
// three-letter run of a text would leave nothing readable.
inline constexpr std::size_t kShortestMaskedSecret = 4;

// Remembers a secret for the rest of the run (surrounding blanks are not
// part of it). "user:password" also remembers the password alone.
void RememberSecret(std::string_view secret);

// Remembers the secret of a credential header's value: the value itself,
// or for the "<scheme> <credential>" forms ("Bearer", "token", "Basic") the
// credential after the word (a Basic credential's decoded "user:password"
// as well), so that a server echoing the header shows "Bearer ****".
void RememberCredentialHeader(std::string_view value);

// The text with every remembered secret replaced by the mask (the longest
// first, so a secret containing another is masked whole), and the user
// information of web addresses in it masked as well: the password of
// "scheme://user:password@host" and the lone user part of an http or https
// address ("https://<token>@host").
std::string MaskSecrets(std::string text);

// Forgets every remembered secret (for tests).
void ForgetSecrets();

}  // namespace kov::core
