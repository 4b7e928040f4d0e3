#pragma once
// Release asset downloads shared by the REST adapters: the answer's body is
// streamed into a temporary file beside the destination and renamed over it
// once complete, so memory stays flat, a failed or cut download leaves
// nothing behind, and a file already at the destination survives a failure.
#include <cstdint>
#include <functional>
#include <string>

#include "adapter/rest/client.hpp"
#include "core/context.hpp"
#include "core/error.hpp"

namespace kov::adapter::rest {

// Progress of a download: bytes written so far and the announced size (0
// when the answer names none).
using DownloadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Where the adapters report download progress; `release download` installs
// its progress line on standard error for the one transfer it runs and
// removes it afterwards. Process-wide because the progress is the
// terminal's (one line, one transfer at a time) and the services' download
// call carries no such parameter. Empty: no progress.
inline DownloadProgress AssetDownloadProgress;

// GETs the URL into destPath. The client's credential goes with the
// request only when the URL is on the client's own API origin (scheme, host
// and port), and never follows a redirect elsewhere. accept replaces the
// Accept header when set. A status other than 200 fails with "failed to
// download asset: HTTP <status>" and writes nothing. The destination's
// parent directories are made (0755) first.
core::Error DownloadToFile(const core::Context& ctx, const Client& client, const std::string& url,
                           const std::string& accept, const std::string& destPath);

}  // namespace kov::adapter::rest
