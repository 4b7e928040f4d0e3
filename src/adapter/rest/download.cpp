/*
 * Streams a GET answer straight into a core::AtomicFile at destPath, creating the file only when
 * the first piece of body arrives. A failure to create or write the file stops the transfer,
 * because the sink returns false, and that error takes precedence over the transport's. Only a 200
 * answer is committed, and an empty body still yields an empty file.
 */
#include "adapter/rest/download.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "core/fs.hpp"
#include "core/gofmt.hpp"

namespace kov::adapter::rest {

namespace {

// The process's file-creation mask (read by setting and restoring it).
unsigned currentUmask() {
  // The only way to read the umask is to set it, so the mutex keeps two callers of this function
  // from interleaving their set and restore steps.
  static std::mutex mu;
  std::lock_guard lk(mu);
  mode_t old = ::umask(022);
  ::umask(old);
  return static_cast<unsigned>(old);
}

}  // namespace

core::Error DownloadToFile(const core::Context& ctx, const Client& client, const std::string& url,
                           const std::string& accept, const std::string& destPath) {
  if (auto slash = destPath.find_last_of('/'); slash != std::string::npos && slash > 0) {
    if (auto err = core::MkdirAll(destPath.substr(0, slash), 0755)) return err;
  }
  http::Request req = client.Authorized("GET", url);
  if (!accept.empty()) req.headers.Set("Accept", accept);

  // Gives the mode an ordinary file creation would get, for example 0666 & ~022 = 0644.
  const unsigned mode = 0666 & ~currentUmask();
  std::unique_ptr<core::AtomicFile> file;
  core::Error writeErr;
  std::int64_t done = 0;
  req.bodySink = [&](std::string_view piece) {
    if (!file) {
      auto f = core::AtomicFile::Create(destPath, mode);
      if (!f) {
        writeErr = f.err();
        return false;
      }
      file = std::move(*f);
    }
    if (auto err = file->Write(piece)) {
      writeErr = err;
      return false;
    }
    done += static_cast<std::int64_t>(piece.size());
    // The announced size is passed as 0 because this sink never learns it.
    if (AssetDownloadProgress) AssetDownloadProgress(done, 0);
    return true;
  };
  auto resp = http::Do(ctx, req);
  // Checked first: when the sink stopped the transfer, http::Do's error only reflects that stop.
  if (writeErr) return writeErr;
  if (!resp) return resp.err();
  // Anything but 200 is refused; a file begun for another 2xx answer is
  // dropped with the AtomicFile.
  if (resp->status != 200) return core::Errorf("failed to download asset: HTTP %d", resp->status);
  if (!file) {
    // An empty asset: no body arrived.
    auto f = core::AtomicFile::Create(destPath, mode);
    if (!f) return f.err();
    file = std::move(*f);
  }
  return file->Commit();
}

}  // namespace kov::adapter::rest
