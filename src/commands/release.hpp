#pragma once
// The `release` commands' options and their connected work: releases of
// the current repository.
#include <cstdint>
#include <functional>
#include <string>

#include "commands/connected.hpp"
#include "models/options.hpp"

namespace kov::commands {

struct ReleaseListOptions {
  bool Drafts = false, Prerelease = false;
  std::int64_t Limit = 20;
};
struct ReleaseViewOptions {
  std::string Tag;
};
// The flags of `release create`; the work takes the record the executor
// gets.
struct ReleaseCreateOptions {
  std::string Title, Notes, Target;
  bool Prerelease = false, Draft = false;
};
struct ReleaseDeleteOptions {
  bool Force = false;  // --force and --yes
  std::string Tag;
};
struct ReleaseDownloadOptions {
  std::string Asset;
  std::string Output;  // a path, not the output format
  std::string Tag;
};

// With a detected repository, "Using repository: ..." on the error stream
// first.
core::Error RunReleaseList(Connected& r, const ReleaseListOptions& o);
core::Error RunReleaseView(Connected& r, const ReleaseViewOptions& o);
// "✓ Release created: <url>" (with --verbose its tag and title); the
// terminal UI keeps the release.
core::Error RunReleaseCreate(Connected& r, const models::ReleaseCreateOptions& o);
core::Error RunReleaseDelete(Connected& r, const ReleaseDeleteOptions& o);
// The transfer's progress on the error stream (the command line), then
// "✓ Downloaded <asset> to <path>".
core::Error RunReleaseDownload(Connected& r, const ReleaseDownloadOptions& o);

}  // namespace kov::commands
