/*
 * Formats the six defaults one per line with aligned labels, then adds a "Custom Platforms:"
 * section of "host (type)" lines only when platforms are configured.
 */
#include "output/config_text.hpp"

#include "core/gofmt.hpp"

namespace kov::output {

std::string ConfigListText(const config::Config& cfg) {
  const auto& d = cfg.Defaults;
  std::string text = core::Sprintf(
      "Configuration:\n  output:  %s\n  editor:  %s\n  browser: %s\n  remote:  %s\n  color:   %s\n  prompt:  %s\n",
      d.Output, d.Editor, d.Browser, d.Remote, d.Color, d.Prompt);
  if (!cfg.Platforms.empty()) {
    text += "\nCustom Platforms:\n";
    for (const auto& p : cfg.Platforms) text += core::Sprintf("  %s (%s)\n", p.Host, p.Type);
  }
  return text;
}

}  // namespace kov::output
