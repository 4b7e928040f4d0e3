/*
 * Builds a command's stream set either from the process's descriptors 0, 1 and 2, each checked for
 * a terminal, or from in-memory writers that Collected reads back.
 */
#include "core/iostreams.hpp"

namespace kov::core {

std::shared_ptr<IOStreams> IOStreams::System() {
  auto io = std::make_shared<IOStreams>();
  io->In = 0;
  io->Out = Stdout();
  io->ErrOut = Stderr();
  io->InTTY = IsCharDevice(0);
  io->OutTTY = IsCharDevice(1);
  io->ErrTTY = IsCharDevice(2);
  return io;
}

std::shared_ptr<IOStreams> IOStreams::ForTest(int in) {
  auto io = std::make_shared<IOStreams>();
  io->In = in;
  io->Out = std::make_shared<StringWriter>();
  io->ErrOut = std::make_shared<StringWriter>();
  return io;
}

std::string IOStreams::Collected(const std::shared_ptr<Writer>& w) {
  // A null writer or any other kind of writer gives empty text.
  auto s = std::dynamic_pointer_cast<StringWriter>(w);
  return s ? s->str() : std::string();
}

}  // namespace kov::core
