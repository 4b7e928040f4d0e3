#pragma once
// The `gist` commands' options and their connected work (snippets on
// GitLab and Bitbucket).
#include <string>

#include "commands/connected.hpp"

namespace kov::commands {

struct GistListOptions {
  bool Public = false;
};
struct GistIDOptions {
  std::string ID;
};
// A gist of exactly one file.
struct GistCreateOptions {
  std::string Description;
  bool Public = false;
  std::string Filename;
  std::string Content;
};

core::Error RunGistList(Connected& r, const GistListOptions& o);
core::Error RunGistView(Connected& r, const GistIDOptions& o);
core::Error RunGistCreate(Connected& r, const GistCreateOptions& o);
core::Error RunGistDelete(Connected& r, const GistIDOptions& o);

}  // namespace kov::commands
