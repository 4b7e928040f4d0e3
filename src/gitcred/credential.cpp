/*
 * Writes and reads git's credential key=value line format. BuildCredentialInput checks each
 * attribute and writes a request, ParseCredentialOutput reads the username and password back, and
 * Credential::String gives a masked form fit for display.
 */
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "gitcred/gitcred.hpp"

namespace kov::gitcred {

std::string Credential::String() const {
  std::string masked = "****";
  // Passwords shorter than MaskRevealMinLength show only "****". Longer ones keep their first and
  // last four characters around the mask.
  if (Password.size() >= MaskRevealMinLength) {
    masked = Password.substr(0, 4) + "****" + Password.substr(Password.size() - 4);
  }
  return Username.empty() ? masked : Username + ":" + masked;
}

namespace {

// Names the attribute, never the value: it may be a secret.
core::Error checkValue(const char* attribute, const std::string& value) {
  // The view is given length 3 so the NUL byte is part of the search set; a bare literal would end
  // before it.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) return {};
  return core::Errorf("invalid %s for git credential: it must not contain a line break or NUL", attribute);
}

}  // namespace

core::Result<std::string> BuildCredentialInput(const std::string& host, const std::string& protocol,
                                               const std::string& user, const std::string& password) {
  // An empty protocol becomes "https", and the defaulted value is what gets checked and written.
  const std::string proto = protocol.empty() ? "https" : protocol;
  using Attribute = std::pair<const char*, const std::string*>;
  for (auto [name, value] : {Attribute{"protocol", &proto}, Attribute{"host", &host}, Attribute{"username", &user},
                             Attribute{"password", &password}}) {
    if (auto err = checkValue(name, *value)) return err;
  }
  // Username and password lines are left out when empty, and the closing blank line ends the
  // request.
  std::string in = "protocol=" + proto + "\nhost=" + host + "\n";
  if (!user.empty()) in += "username=" + user + "\n";
  if (!password.empty()) in += "password=" + password + "\n";
  in += "\n";
  return in;
}

core::Result<Credential> ParseCredentialOutput(const std::string& output) {
  constexpr std::size_t maxLine = 64 * 1024;
  Credential cred;
  std::size_t pos = 0;
  // Splits on LF and strips one trailing CR, and a final line without LF is still read. Lines
  // without '=' are skipped, and a repeated key overwrites the earlier value. A line over 64 KiB
  // stops the scan while keeping what was already read.
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    std::string_view line(output.data() + pos, end - pos);
    pos = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() > maxLine) break;
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = core::TrimSpace(line.substr(0, eq));
    std::string_view value = core::TrimSpace(line.substr(eq + 1));
    if (key == "username") {
      cred.Username = value;
    } else if (key == "password") {
      cred.Password = value;
    }
  }
  // A username without a password still counts as failure.
  if (cred.Password.empty()) return core::NewError("no password/token found in git credentials");
  return cred;
}

}  // namespace kov::gitcred
