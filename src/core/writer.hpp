#pragma once
// Byte sinks (Go's io.Writer): standard streams, files and memory buffers.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::core {

class Writer {
 public:
  virtual ~Writer() = default;
  // Writes all of data or returns the failure.
  virtual Error Write(std::string_view data) = 0;
  // The file descriptor behind the writer, or -1.
  virtual int Fd() const { return -1; }
};

// Writes to a file descriptor; closes it on destruction when owned.
class FdWriter : public Writer {
 public:
  FdWriter(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FdWriter() override;
  Error Write(std::string_view data) override;
  int Fd() const override { return fd_; }

 private:
  int fd_;
  bool owned_;
};

// Collects everything written, for tests and for rendering into text.
class StringWriter : public Writer {
 public:
  Error Write(std::string_view data) override {
    std::lock_guard<std::mutex> lk(mu_);
    buf_.append(data);
    return {};
  }
  std::string str() const {
    std::lock_guard<std::mutex> lk(mu_);
    return buf_;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(mu_);
    buf_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::string buf_;
};

const std::shared_ptr<Writer>& Stdout();
const std::shared_ptr<Writer>& Stderr();

// Opens path for appending, creating it with the given mode.
Result<std::shared_ptr<Writer>> OpenAppend(const std::string& path, unsigned mode);

// Whether the descriptor is a terminal: an open file whose status says
// character device.
bool IsCharDevice(int fd);
inline bool IsTerminal(const Writer& w) { return w.Fd() >= 0 && IsCharDevice(w.Fd()); }

}  // namespace kov::core
