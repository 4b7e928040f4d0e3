#pragma once
// Precompiled for every file of the program's library (not included by any
// file): the standard headers most of them include. Only standard headers
// belong here, so that a file still has to include what it uses.
#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>
