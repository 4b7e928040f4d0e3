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
// terminal-UI session gathers no zombies. A value that begins with "-" is
// refused: the opener would read it as an option.
core::Error OpenBrowser(const std::string& url);

}  // namespace kov::util
