/*
 * Turns any std::any result into display text by looking up its exact stored type in a table of
 * handlers built on first use. The record families register their own entries, while scalars,
 * strings, the configuration, null and errors are added here. A handler's text is then passed
 * through core::SafeText with record masking. A type with no handler shows as its demangled name
 * in angle brackets.
 */
#include "output/format_result.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/terminal_text.hpp"
#include "config/config.hpp"
#include "output/config_text.hpp"
#include "output/format_result_records.hpp"

namespace kov::output {

namespace {

using resulttext::generic;
using resulttext::Table;

template <class T>
void addScalar(Table& t) {
  // Scalars and lists of strings use the generic %+v-like text.
  t[typeid(T)] = [](const std::any& a) { return generic(std::any_cast<const T&>(a)); };
}

const Table& handlers() {
  // The table is built on the first call; C++ initialises a function-local static only once, even
  // when first calls happen concurrently.
  static const Table table = [] {
    Table t;
    // The records, each family compiled in a unit of its own.
    resulttext::AddIssueRecords(t);
    resulttext::AddRepositoryRecords(t);
    resulttext::AddAccountRecords(t);
    addScalar<bool>(t);
    addScalar<int>(t);
    addScalar<long>(t);
    addScalar<long long>(t);
    addScalar<unsigned>(t);
    addScalar<unsigned long>(t);
    addScalar<unsigned long long>(t);
    addScalar<double>(t);
    addScalar<core::Time>(t);
    addScalar<core::Duration>(t);
    addScalar<core::List<std::string>>(t);
    addScalar<std::vector<std::string>>(t);
    t[typeid(std::string)] = [](const std::any& a) { return std::any_cast<const std::string&>(a); };
    t[typeid(std::string_view)] = [](const std::any& a) {
      return std::string(std::any_cast<const std::string_view&>(a));
    };
    // A string literal placed in std::any is stored as const char*, so this entry covers it; a
    // null pointer gives "<nil>".
    t[typeid(const char*)] = [](const std::any& a) {
      const char* s = std::any_cast<const char*>(a);
      return s ? std::string(s) : std::string("<nil>");
    };
    t[typeid(char*)] = [](const std::any& a) {
      const char* s = std::any_cast<char*>(a);
      return s ? std::string(s) : std::string("<nil>");
    };
    t[typeid(config::Config)] = [](const std::any& a) {
      return ConfigListText(std::any_cast<const config::Config&>(a));
    };
    t[typeid(std::nullptr_t)] = [](const std::any&) { return std::string("<nil>"); };
    t[typeid(core::Error)] = [](const std::any& a) {
      const auto& e = std::any_cast<const core::Error&>(a);
      // An error that holds nothing shows as "<nil>" instead of empty text.
      return e ? e.what() : std::string("<nil>");
    };
    return t;
  }();
  return table;
}

std::string typeName(const std::type_info& ti) {
  int status = 0;
  char* name = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
  // If demangling fails, the mangled name is used; std::free on a null pointer does nothing.
  std::string out = status == 0 && name ? name : ti.name();
  std::free(name);
  return out;
}

}  // namespace

std::string FormatResult(const std::any& value) {
  // An empty std::any gives "<nil>" without any table lookup.
  if (!value.has_value()) return "<nil>";
  const auto& table = handlers();
  // The lookup matches the stored type exactly, so a type derived from a registered one misses and
  // shows as its type name.
  if (auto it = table.find(std::type_index(value.type())); it != table.end()) {
    return core::SafeText(it->second(value), core::MaskScope::Records);
  }
  return "<" + typeName(value.type()) + ">";
}

}  // namespace kov::output
