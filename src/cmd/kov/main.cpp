#include <cstdio>
#include <cstring>
#include <string>

#include "version/version.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "version") == 0) {
    std::fprintf(stderr, "kov version %.*s\n", int(kov::version::Version().size()), kov::version::Version().data());
    return 0;
  }
  std::fprintf(stderr, "Usage: kov <command>\n");
  return argc >= 2 ? 1 : 0;
}
