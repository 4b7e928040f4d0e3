/*
 * Lists, creates and deletes a repository's labels. Create checks the colour and then the name
 * locally before any request, and sends the colour with a leading "#". Delete works by name:
 * labelIDs first resolves the name to an id, and the label's path is then built from that id and
 * deleted.
 */
#include <cctype>

#include <nlohmann/json.hpp>

#include "adapter/gitea/convert.hpp"
#include "adapter/gitea/common.hpp"
#include "adapter/gitea/services.hpp"
#include "core/strings.hpp"
#include "models/errors.hpp"

namespace kov::adapter::gitea {

namespace {

// Six hexadecimal digits, a leading "#" allowed.
bool validColor(std::string c) {
  // The "#" is dropped first, so "#a1b2c3" and "a1b2c3" both reach the six-digit check; c is a
  // copy, so the caller's string is untouched.
  if (c.starts_with("#")) c.erase(0, 1);
  if (c.size() != 6) return false;
  for (char ch : c) {
    // The cast to unsigned char keeps non-ASCII bytes, which are negative as char, within the
    // range isxdigit accepts.
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
  }
  return true;
}

}  // namespace

Result<core::List<models::Label>> labelService::List(const Context& ctx, Str owner, Str repo) {
  auto path = repoPath(owner, repo, {"labels"});
  if (!path) return path.err();
  return rest::ConvertEach(listAll(ctx, a_->client(), *path), convertLabel);
}

Result<models::Label> labelService::Create(const Context& ctx, Str owner, Str repo, models::LabelCreateOptions opts) {
  // The colour is checked before the name, so input with both wrong reports the colour.
  if (!validColor(opts.Color)) return core::NewError("invalid color format");
  if (core::TrimSpace(opts.Name).empty()) return core::NewError("empty name not allowed");
  auto path = repoPath(owner, repo, {"labels"});
  if (!path) return path.err();
  // The API wants the colour with its "#".
  std::string color = opts.Color.starts_with("#") ? opts.Color : "#" + opts.Color;
  auto body = rest::JSONBody()
                  .Set("name", opts.Name)
                  .Set("color", color)
                  .Set("description", opts.Description)
                  .Set("exclusive", false)
                  .Set("is_archived", false);
  return a_->client().DoRecord(ctx, {.method = "POST", .path = *path, .body = body.String()}, convertLabel);
}

core::Error labelService::Delete(const Context& ctx, Str owner, Str repo, Str name) {
  auto ids = labelIDs(ctx, a_->client(), owner, repo, {name});
  if (!ids) return ids.err();
  // Only the first id returned for the name is used in the delete path.
  auto path = repoPath(owner, repo, {"labels", std::to_string(ids->front())});
  if (!path) return path.err();
  return a_->client().Do(ctx, {.method = "DELETE", .path = *path}).err();
}

}  // namespace kov::adapter::gitea
