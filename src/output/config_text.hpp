#pragma once
// The text of the whole configuration, as `kov config list` and the
// terminal UI's List Config show it: the six defaults, then the configured
// platforms by host and kind (their API URLs and auth notes are not shown).
#include <string>

#include "config/config.hpp"

namespace kov::output {

std::string ConfigListText(const config::Config& cfg);

}  // namespace kov::output
