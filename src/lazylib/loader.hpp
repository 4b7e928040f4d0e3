#pragma once
// Shared libraries that only some commands need (libcurl, libcrypto) are
// opened on first use instead of at program start, so that
// `kov version` and the git credential helper start in milliseconds.
//
// Each library has an API table: one function pointer per function the
// program calls, typed from the library's own header, filled once.
#include <initializer_list>
#include <span>
#include <string>

#include "core/error.hpp"

namespace kov::lazylib {

struct Symbol {
  const char* name;
  void** slot;
};

// Opens the first of sonames that loads and resolves every symbol into its
// slot. Fails, naming the library or the symbol, when either is missing.
core::Error Load(std::initializer_list<const char*> sonames, std::span<const Symbol> symbols);

}  // namespace kov::lazylib

// Declares a pointer member typed like the library function of that name.
#define KOV_LAZY_MEMBER(name) decltype(&::name) name = nullptr;
#define KOV_LAZY_SYMBOL(name) ::kov::lazylib::Symbol{#name, reinterpret_cast<void**>(&api.name)},
