#pragma once
// Opens a URL with the system's URL opener.
#include <string>

#include "core/error.hpp"

namespace kov::util {

// The opener: xdg-open (open on macOS).
const char* URLOpener();

// Starts the opener with the URL as its only argument (no shell, standard
// streams on /dev/null) and returns at once; the error is that of starting
// it. The opener is reaped in the background when it ends, so a long
// terminal-UI session gathers no zombies. Only web addresses are opened:
// a value that begins with "-" (the opener would read it as an option), that
// is no URL or has no host is refused as "not a URL"; another scheme than
// http or https (file:, javascript:, smb:, a custom handler) is refused with
// "only http and https addresses are opened". Nothing is started then.
core::Error CheckWebAddress(const std::string& url);
core::Error OpenBrowser(const std::string& url);

}  // namespace kov::util
