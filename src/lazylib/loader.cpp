/*
 * Opens the first soname that loads, then resolves every symbol into its slot with dlsym, stopping
 * at the first one that is missing.
 */
#include "lazylib/loader.hpp"

#include <dlfcn.h>

#include "core/gofmt.hpp"

namespace kov::lazylib {

core::Error Load(std::initializer_list<const char*> sonames, std::span<const Symbol> symbols) {
  void* handle = nullptr;
  std::string tried;
  for (const char* name : sonames) {
    handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    if (!tried.empty()) tried += ", ";
    tried += name;
  }
  // tried lists every name attempted, for example "libcurl.so.4, libcurl.so", while dlerror
  // describes only the last failure.
  if (!handle) return core::Errorf("cannot load %s: %s", tried, dlerror());
  for (const auto& s : symbols) {
    // Clears any earlier dlerror state before this lookup.
    dlerror();
    void* p = dlsym(handle, s.name);
    if (!p) return core::Errorf("cannot find %s in %s", s.name, *sonames.begin());
    *s.slot = p;
  }
  return {};
}

}  // namespace kov::lazylib
