#pragma once
// Whether a test may hold the program to a memory figure. AddressSanitizer
// keeps shadow memory and holds freed blocks in quarantine (a quarter of a
// gigabyte by default), so a peak resident size measured under it says
// nothing about the program's own; the plain build is measured.

namespace kov::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kMeasuresMemory = false;
#else
inline constexpr bool kMeasuresMemory = true;
#endif

}  // namespace kov::testing
