#pragma once
// The `browse` command: opens a repository's web page.
#include <string>

#include "app/app.hpp"
#include "core/context.hpp"
#include "core/error.hpp"

namespace kov::commands {

struct BrowseOptions {
  // The repository given as "owner/repo"; both empty: the working copy's.
  std::string Owner, Repo;
};

// The options of `browse [owner/repo]`: a word of exactly one slash names
// the repository; anything else leaves it to the working copy.
BrowseOptions BrowseTarget(const std::string& word);

// Opens the repository's page in the browser, on a connected App.
core::Error RunBrowse(const core::Context& ctx, app::App& a, const BrowseOptions& o);

}  // namespace kov::commands
