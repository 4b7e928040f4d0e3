/*
 * Fills in a Session's defaults where they are used: the process's streams on first request, then
 * the output format and colour that follow from them.
 */
#include "app/session.hpp"

#include "config/config.hpp"
#include "output/color.hpp"

namespace kov::app {

const std::shared_ptr<core::IOStreams>& Session::Streams() {
  if (!IO) IO = core::IOStreams::System();
  return IO;
}

std::string Session::OutputFormat(const config::Config* cfg) const {
  if (!Output.empty()) return Output;
  if (cfg && !cfg->Defaults.Output.empty()) return cfg->Defaults.Output;
  return "table";
}

// This goes through Streams(), so it may install the process's streams into IO as a side effect.
bool Session::UseColor(const std::string& format) { return output::ColorWanted(NoColor, format, Streams()->OutTTY); }

}  // namespace kov::app
