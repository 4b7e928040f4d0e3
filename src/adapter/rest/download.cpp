#include "adapter/rest/download.hpp"

#include "core/fs.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::rest {

core::Error DownloadToFile(const core::Context& ctx, const Client& client, const std::string& url,
                           const std::string& accept, const std::string& destPath) {
  if (auto slash = destPath.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto err = core::MkdirAll(destPath.substr(0, slash), 0755)) return err;
  }
  http::Request req = client.Authorized("GET", url);
  if (!accept.empty()) req.headers.Set("Accept", accept);

  core::AtomicFile file;
  bool opened = false;
  std::int64_t total = 0;
  req.bodySink = [&](const http::Response& head, std::string_view piece) -> core::Error {
    if (head.status != 200) return core::Errorf("failed to download asset: HTTP %d", head.status);
    if (!opened) {
      if (auto err = file.Open(destPath, 0666 & ~core::CurrentUmask())) return err;
      opened = true;
      total = std::atoll(head.headers.Get("Content-Length").c_str());
    }
    if (auto err = file.Write(piece)) return err;
    if (AssetDownloadProgress) AssetDownloadProgress(file.Written(), total);
    return {};
  };
  auto resp = http::Do(ctx, req);
  if (!resp) return resp.err();
  if (resp->status != 200) return core::Errorf("failed to download asset: HTTP %d", resp->status);
  if (!opened) {
    // An empty asset: no body arrived.
    if (auto err = file.Open(destPath, 0666 & ~core::CurrentUmask())) return err;
  }
  return file.Commit();
}

}  // namespace kov::adapter::rest
