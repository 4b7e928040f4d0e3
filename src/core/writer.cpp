/*
 * Implements writers over file descriptors: shared writers for the standard streams that never
 * close them, owned writers for files opened to append, and a character-device test on a
 * descriptor.
 */
#include "core/writer.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fs.hpp"
#include "core/gofmt.hpp"

namespace kov::core {

FdWriter::~FdWriter() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

Error FdWriter::Write(std::string_view data) {
  if (int e = WriteAll(fd_, data)) return Errorf("write: %s", ErrnoText(e));
  return {};
}

const std::shared_ptr<Writer>& Stdout() {
  // Built on the first call and shared afterwards; owned is false, so descriptor 1 stays open when
  // the writer is destroyed.
  static const std::shared_ptr<Writer> w = std::make_shared<FdWriter>(1, false);
  return w;
}

const std::shared_ptr<Writer>& Stderr() {
  static const std::shared_ptr<Writer> w = std::make_shared<FdWriter>(2, false);
  return w;
}

Result<std::shared_ptr<Writer>> OpenAppend(const std::string& path, unsigned mode) {
  // O_CLOEXEC keeps the descriptor out of child processes; mode applies only when the file is
  // created.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, mode);
  if (fd < 0) return NewError(PathError("open", path, errno));
  // Owned, so the descriptor is closed with the last reference to the writer.
  return std::shared_ptr<Writer>(std::make_shared<FdWriter>(fd, true));
}

bool IsCharDevice(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  return S_ISCHR(st.st_mode);
}

}  // namespace kov::core
