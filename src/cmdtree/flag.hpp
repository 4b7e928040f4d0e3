#pragma once
// Command-line flags: typed values, the flag record and a flag set that
// parses POSIX-style words (--name=value, --name value, -n value, -nvalue,
// grouped boolean shorthands, "--" ending the flags). The texts of parse
// errors and of the usage listing are the ones users of Go command lines
// know, so scripts and habits carry over.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/duration.hpp"
#include "core/error.hpp"
#include "core/result.hpp"

namespace kov::cmdtree {

// A flag's value: its text, how to set it from text, and its type name
// ("string", "bool", "int", "duration", "stringSlice").
class Value {
 public:
  virtual ~Value() = default;
  virtual std::string String() const = 0;
  virtual core::Error Set(std::string_view text) = 0;
  virtual std::string Type() const = 0;
};

// The value types. Each either writes into a variable given by the caller
// or keeps its own storage.
class StringValue : public Value {
 public:
  StringValue(std::string* p, std::string def);
  std::string String() const override { return *p_; }
  core::Error Set(std::string_view text) override;
  std::string Type() const override { return "string"; }
  std::string* ptr() const { return p_; }

 private:
  std::unique_ptr<std::string> own_;
  std::string* p_;
};

class BoolValue : public Value {
 public:
  BoolValue(bool* p, bool def);
  std::string String() const override { return *p_ ? "true" : "false"; }
  core::Error Set(std::string_view text) override;
  std::string Type() const override { return "bool"; }
  bool* ptr() const { return p_; }

 private:
  std::unique_ptr<bool> own_;
  bool* p_;
};

class IntValue : public Value {
 public:
  IntValue(std::int64_t* p, std::int64_t def);
  std::string String() const override { return std::to_string(*p_); }
  core::Error Set(std::string_view text) override;
  std::string Type() const override { return "int"; }
  std::int64_t* ptr() const { return p_; }

 private:
  std::unique_ptr<std::int64_t> own_;
  std::int64_t* p_;
};

class DurationValue : public Value {
 public:
  DurationValue(core::Duration* p, core::Duration def);
  std::string String() const override { return p_->String(); }
  core::Error Set(std::string_view text) override;
  std::string Type() const override { return "duration"; }
  core::Duration* ptr() const { return p_; }

 private:
  std::unique_ptr<core::Duration> own_;
  core::Duration* p_;
};

// Comma-separated values (quotes as in CSV); the first use on the command
// line replaces the default, later uses append.
class StringSliceValue : public Value {
 public:
  StringSliceValue(std::vector<std::string>* p, std::vector<std::string> def);
  std::string String() const override;
  core::Error Set(std::string_view text) override;
  std::string Type() const override { return "stringSlice"; }
  std::vector<std::string>* ptr() const { return p_; }

 private:
  std::unique_ptr<std::vector<std::string>> own_;
  std::vector<std::string>* p_;
  bool changed_ = false;
};

// The annotation that marks a flag as required.
inline constexpr std::string_view kRequiredAnnotation = "kov_required_flag";

struct Flag {
  std::string Name;
  std::string Shorthand;    // one character or empty
  std::string Usage;
  std::string DefValue;     // the default as text
  std::string NoOptDefVal;  // the value given by the bare flag ("true" for switches)
  std::unique_ptr<Value> Val;
  bool Changed = false;  // set on the command line
  bool Hidden = false;
  std::map<std::string, std::vector<std::string>> Annotations;

  bool Required() const;
  // Whether the default is the zero value of its type (then help shows no
  // "(default ...)").
  bool DefaultIsZeroValue() const;
};

using FlagPtr = std::shared_ptr<Flag>;

class FlagSet {
 public:
  // Definitions. The *Var forms bind a variable (and write the default into
  // it); the others keep the value in the flag and return where it lives.
  FlagPtr StringVarP(std::string* p, std::string name, std::string shorthand, std::string def, std::string usage);
  FlagPtr BoolVarP(bool* p, std::string name, std::string shorthand, bool def, std::string usage);
  FlagPtr IntVarP(std::int64_t* p, std::string name, std::string shorthand, std::int64_t def, std::string usage);
  FlagPtr DurationVarP(core::Duration* p, std::string name, std::string shorthand, core::Duration def,
                       std::string usage);
  FlagPtr StringSliceVarP(std::vector<std::string>* p, std::string name, std::string shorthand,
                          std::vector<std::string> def, std::string usage);
  FlagPtr StringP(std::string name, std::string shorthand, std::string def, std::string usage) {
    return StringVarP(nullptr, std::move(name), std::move(shorthand), std::move(def), std::move(usage));
  }
  FlagPtr BoolP(std::string name, std::string shorthand, bool def, std::string usage) {
    return BoolVarP(nullptr, std::move(name), std::move(shorthand), def, std::move(usage));
  }
  FlagPtr IntP(std::string name, std::string shorthand, std::int64_t def, std::string usage) {
    return IntVarP(nullptr, std::move(name), std::move(shorthand), def, std::move(usage));
  }
  // Adds a flag with its value; the default text is the value's text now.
  FlagPtr Var(std::unique_ptr<Value> value, std::string name, std::string shorthand, std::string usage);

  // Adds a flag object (shared with other sets). A name already present is
  // an error of the program; a shorthand already used by another flag is
  // not registered for this one.
  void AddFlag(const FlagPtr& flag);
  // Adds every flag of other whose name is not present yet.
  void AddFlagSet(const FlagSet& other);
  // Adds the flag unless its name is present.
  void AddFlagIfAbsent(const FlagPtr& flag);

  FlagPtr Lookup(std::string_view name) const;
  FlagPtr ShorthandLookup(char c) const;
  // Every flag, sorted by name.
  void VisitAll(const std::function<void(const FlagPtr&)>& fn) const;
  bool HasFlags() const { return !formal_.empty(); }
  bool HasAvailableFlags() const;

  core::Error Parse(const std::vector<std::string>& args);
  // The words left after parsing.
  const std::vector<std::string>& Args() const { return args_; }
  // How many words stood before "--", or -1 when there was none.
  int ArgsLenAtDash() const { return argsLenAtDash_; }

  // Sets a flag from text and marks it changed.
  core::Error Set(std::string_view name, std::string_view value);
  bool Changed(std::string_view name) const;
  core::Error SetAnnotation(std::string_view name, std::string key, std::vector<std::string> values);

  // Reading values back by name.
  core::Result<std::string> GetString(std::string_view name) const;
  core::Result<bool> GetBool(std::string_view name) const;
  core::Result<std::int64_t> GetInt(std::string_view name) const;
  core::Result<core::Duration> GetDuration(std::string_view name) const;
  core::Result<std::vector<std::string>> GetStringSlice(std::string_view name) const;

  // The usage listing: one line per visible flag, sorted by name, usage
  // texts aligned in one column.
  std::string FlagUsages() const;

  // Goes up whenever a flag is added to any set or a command tree changes
  // shape, so that a command's merged flags are known to be current while
  // it stands still.
  static std::uint64_t Generation() { return generation_; }
  static void NoteChange() { ++generation_; }

 private:
  static inline std::uint64_t generation_ = 0;

  core::Error setFlag(Flag& flag, std::string_view value);
  core::Error parseLong(const std::string& s, std::vector<std::string>& rest);
  core::Error parseShort(const std::string& s, std::vector<std::string>& rest);
  template <class V>
  V* valueOf(std::string_view name, std::string_view type, core::Error& err) const;

  // Where a flag of the name is or would go.
  std::vector<FlagPtr>::const_iterator position(std::string_view name) const;

  // The flags sorted by name; the shorthands in the order they were taken.
  std::vector<FlagPtr> formal_;
  std::vector<std::pair<char, FlagPtr>> shorthands_;
  std::vector<std::string> args_;
  int argsLenAtDash_ = -1;
};

// Go's strconv parsing, with its error texts. ParseGoInt with base 0 takes
// the base from a prefix (0x, 0o, 0b, a leading 0) and allows "_" between
// digits, as the integer flags do; with base 10 it takes plain decimal
// digits after an optional sign.
core::Result<std::int64_t> ParseGoInt(std::string_view s, int base = 0);
core::Result<bool> ParseGoBool(std::string_view s);
// Fields of one CSV line (Go's encoding/csv rules for a single record).
core::Result<std::vector<std::string>> ReadCSVLine(std::string_view s);

}  // namespace kov::cmdtree
