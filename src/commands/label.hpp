#pragma once
// The `label` commands' options and their connected work: labels of the
// current repository.
#include <string>

#include "commands/connected.hpp"
#include "models/options.hpp"

namespace kov::commands {

struct LabelListOptions {};
using LabelCreateOptions = models::LabelCreateOptions;
struct LabelDeleteOptions {
  std::string Name;
};

// Each needs a known repository: without one it fails before any request.
core::Error RunLabelList(Connected& r, const LabelListOptions& o);
core::Error RunLabelCreate(Connected& r, const LabelCreateOptions& o);
core::Error RunLabelDelete(Connected& r, const LabelDeleteOptions& o);

}  // namespace kov::commands
