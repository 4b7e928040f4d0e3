#pragma once
// A reader that advances a progress bar by the bytes read through it.
#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include "core/error.hpp"
#include "progress/progress_bar.hpp"

namespace kov::progress {

// What one read gave: the bytes placed in the buffer and the error (EOF
// included) that came with them.
struct ReadResult {
  std::size_t n = 0;
  core::Error err;
};

// Reads into the buffer: the wrapped source.
using ReadFunc = std::function<ReadResult(std::span<char> buf)>;

class Reader {
 public:
  Reader(ReadFunc source, std::shared_ptr<ProgressBar> bar) : source_(std::move(source)), bar_(std::move(bar)) {}

  // Reads from the source; a count above 0 advances the bar. The count and
  // the error come back unchanged.
  ReadResult Read(std::span<char> buf) {
    ReadResult r = source_(buf);
    if (r.n > 0 && bar_) bar_->Add(std::int64_t(r.n));
    return r;
  }

 private:
  ReadFunc source_;
  std::shared_ptr<ProgressBar> bar_;
};

}  // namespace kov::progress
