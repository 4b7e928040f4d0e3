/*
 * Checks the command-line flag set end to end. Defining a flag writes its default straight into a
 * caller-owned variable. Parse then walks the argument list, updates those variables and collects
 * the leftover positional arguments. Afterwards the set answers lookups, typed getters and a usage
 * listing. Each case builds a fresh set over a fresh Vals through newSet, so no parse state
 * carries from one case to the next. The expected error strings pin the exact wording, including
 * the strconv and time texts.
 */
#include <gtest/gtest.h>

#include "cmdtree/flag.hpp"

namespace kov::cmdtree {
namespace {

// Holds one variable per flag kind. The set is given pointers into it, so a Vals must outlive any
// FlagSet built over it.
struct Vals {
  std::string str;
  bool yes = false, all = false, dry = false;
  std::int64_t limit = 0;
  core::Duration wait;
  std::vector<std::string> labels;
};

// Defines one flag of each kind. Some have a shorthand and two are long-only, which shows in the
// usage listing as a blank shorthand column.
FlagSet newSet(Vals& v) {
  FlagSet fs;
  fs.StringVarP(&v.str, "state", "s", "open", "state");
  fs.BoolVarP(&v.yes, "yes", "y", false, "skip");
  fs.BoolVarP(&v.all, "all", "a", false, "all");
  fs.BoolVarP(&v.dry, "dry-run", "", true, "dry");
  fs.IntVarP(&v.limit, "limit", "l", 30, "limit");
  fs.DurationVarP(&v.wait, "interval", "", core::Minute, "interval");
  fs.StringSliceVarP(&v.labels, "labels", "L", {}, "labels");
  return fs;
}

// str starts as junk to show that definition overwrites whatever the variable held, not only zero
// values. DefValue is the default as text: one minute renders as 1m0s and an empty list as [].
TEST(FlagSet, DefinitionWritesDefaultsIntoVariables) {
  Vals v;
  v.str = "junk";
  auto fs = newSet(v);
  EXPECT_EQ(v.str, "open");
  EXPECT_EQ(v.limit, 30);
  EXPECT_TRUE(v.dry);
  EXPECT_EQ(v.wait, core::Minute);
  EXPECT_EQ(fs.Lookup("interval")->DefValue, "1m0s");
  EXPECT_EQ(fs.Lookup("labels")->DefValue, "[]");
}

// A case that never mentions a flag expects that flag's default: state open, limit 30, yes and all
// false.
TEST(FlagSet, ParsesThePOSIXForms) {
  struct Case {
    std::vector<std::string> args;
    std::string state;
    std::int64_t limit;
    bool yes, all;
    std::vector<std::string> rest;
  };
  // -yal5 is a group of shorthands: y and a are booleans and take no value, then l takes the rest
  // of the token, 5, as its value. In -s=all the equals sign is dropped. After -- every word is
  // positional. A lone - is positional, but parsing goes on, so -y still sets yes. In --state
  // --yes, a flag that takes a value consumes the next word even when it looks like a flag.
  const Case cases[] = {
      {{"--state=closed"}, "closed", 30, false, false, {}},
      {{"--state", "closed", "x"}, "closed", 30, false, false, {"x"}},
      {{"-s", "merged"}, "merged", 30, false, false, {}},
      {{"-smerged"}, "merged", 30, false, false, {}},
      {{"-s=all"}, "all", 30, false, false, {}},
      {{"-ya"}, "open", 30, true, true, {}},
      {{"-yal5"}, "open", 5, true, true, {}},
      {{"a", "-l", "7", "b"}, "open", 7, false, false, {"a", "b"}},
      {{"--limit=0x10"}, "open", 16, false, false, {}},
      {{"--yes=false", "--all=T"}, "open", 30, false, true, {}},
      {{"--", "-y", "--state=x"}, "open", 30, false, false, {"-y", "--state=x"}},
      {{"-", "-y"}, "open", 30, true, false, {"-"}},
      {{"--state", "--yes"}, "--yes", 30, false, false, {}},
  };
  for (const auto& c : cases) {
    Vals v;
    auto fs = newSet(v);
    auto err = fs.Parse(c.args);
    ASSERT_FALSE(err) << err.what();
    // The first argument labels a failing case in the message.
    EXPECT_EQ(v.str, c.state) << c.args[0];
    EXPECT_EQ(v.limit, c.limit) << c.args[0];
    EXPECT_EQ(v.yes, c.yes) << c.args[0];
    EXPECT_EQ(v.all, c.all) << c.args[0];
    EXPECT_EQ(fs.Args(), c.rest) << c.args[0];
  }
}

// The first appearance of a list flag replaces the {x} default and later ones append. Each value
// is split as a CSV record, so "c,d" in quotes stays one item and the empty value of --labels=
// adds nothing. String() quotes the item that holds a comma.
TEST(FlagSet, ListFlagReplacesDefaultThenAppends) {
  Vals v;
  FlagSet fs;
  fs.StringSliceVarP(&v.labels, "labels", "L", {"x"}, "labels");
  ASSERT_FALSE(fs.Parse({"--labels", "a,b", "-L", "\"c,d\",e", "--labels="}));
  EXPECT_EQ(v.labels, (std::vector<std::string>{"a", "b", "c,d", "e"}));
  EXPECT_TRUE(fs.Changed("labels"));
  EXPECT_EQ(fs.Lookup("labels")->Val->String(), "[a,b,\"c,d\",e]");
}

// For -yx, y is consumed first, so only -x is quoted. For -xy, the first letter fails and the
// whole token is quoted. For -yl, l needs a value but nothing follows, either in the token or in
// the list. A 20-digit limit is well formed but exceeds int64, so it reports value out of range
// instead of invalid syntax. The labels error comes from the CSV reader: a quote at column 2 of an
// unquoted field.
TEST(FlagSet, ErrorTexts) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown flag: --bogus"},
      {{"--bogus=1"}, "unknown flag: --bogus"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-yx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-xy"}, "unknown shorthand flag: 'x' in -xy"},
      {{"--limit"}, "flag needs an argument: --limit"},
      {{"-l"}, "flag needs an argument: 'l' in -l"},
      {{"-yl"}, "flag needs an argument: 'l' in -l"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-l", "abc"}, "invalid argument \"abc\" for \"-l, --limit\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {{"--limit=99999999999999999999"},
       "invalid argument \"99999999999999999999\" for \"-l, --limit\" flag: strconv.ParseInt: parsing "
       "\"99999999999999999999\": value out of range"},
      {{"--yes=maybe"}, "invalid argument \"maybe\" for \"-y, --yes\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {{"--interval=soon"}, "invalid argument \"soon\" for \"--interval\" flag: time: invalid duration \"soon\""},
      {{"--labels=a\"b"}, "invalid argument \"a\\\"b\" for \"-L, --labels\" flag: parse error on line 1, column 2: bare \" in non-quoted-field"},
  };
  for (const auto& c : cases) {
    Vals v;
    auto fs = newSet(v);
    auto err = fs.Parse(c.args);
    ASSERT_TRUE(err) << c.args[0];
    EXPECT_EQ(err.what(), c.err);
  }
}

// ParseGoInt takes an optional sign and the prefixes 0x, 0o and 0b. A bare leading 0 means octal,
// so 010 is 8 and 09 fails. A single underscore may sit between digits or after a prefix (0x_1f is
// 31), but not doubled, leading or trailing. The bounds are the exact int64 limits; one past the
// maximum fails rather than wrapping.
TEST(FlagSet, GoIntegerSyntax) {
  struct Case {
    std::string in;
    std::int64_t out;
    bool ok;
  };
  const Case cases[] = {
      {"0", 0, true},          {"-3", -3, true},         {"+7", 7, true},      {"010", 8, true},
      {"0o17", 15, true},      {"0b101", 5, true},       {"0xff", 255, true},  {"1_000", 1000, true},
      {"0x_1f", 31, true},     {"1__0", 0, false},       {"_1", 0, false},     {"1_", 0, false},
      {"12x", 0, false},       {"", 0, false},           {"-", 0, false},      {" 1", 0, false},
      {"09", 0, false},        {"9223372036854775807", INT64_MAX, true},
      {"-9223372036854775808", INT64_MIN, true},          {"9223372036854775808", 0, false},
  };
  for (const auto& c : cases) {
    auto r = ParseGoInt(c.in);
    EXPECT_EQ(r.ok(), c.ok) << c.in;
    // The value is compared only when both sides agree it parsed, so a failed result is never
    // dereferenced.
    if (r.ok() && c.ok) {
      EXPECT_EQ(*r, c.out) << c.in;
    }
  }
}

// Flags are sorted by long name, with the shorthand in a fixed column and descriptions aligned to
// the longest name; the hidden flag is left out. A back-quoted word in the usage text (TOKEN)
// replaces the type name and loses its quotes. Otherwise the type is shown (int, string, strings,
// duration), and booleans show none. A default is appended only when it is non-zero, and a string
// default is quoted.
TEST(FlagSet, UsageListingAlignsAndShowsDefaults) {
  Vals v;
  auto fs = newSet(v);
  fs.StringP("token", "", "", "the `TOKEN` to use");
  // The returned handle lets Hidden be set after the flag is defined.
  auto hidden = fs.BoolP("secret", "", false, "not shown");
  hidden->Hidden = true;
  EXPECT_EQ(fs.FlagUsages(),
            "  -a, --all                 all\n"
            "      --dry-run             dry (default true)\n"
            "      --interval duration   interval (default 1m0s)\n"
            "  -L, --labels strings      labels\n"
            "  -l, --limit int           limit (default 30)\n"
            "  -s, --state string        state (default \"open\")\n"
            "      --token TOKEN         the TOKEN to use\n"
            "  -y, --yes                 skip\n");
}

// The typed getters return a result. A name that was never defined, or one asked for under the
// wrong type, gives an error rather than a default.
TEST(FlagSet, GettersByName) {
  Vals v;
  auto fs = newSet(v);
  fs.StringP("user", "", "", "user");
  ASSERT_FALSE(fs.Parse({"--user", "ann", "-L", "a,b"}));
  EXPECT_EQ(*fs.GetString("user"), "ann");
  // limit was never parsed, so its getter yields the default, 30.
  EXPECT_EQ(*fs.GetInt("limit"), 30);
  EXPECT_EQ(*fs.GetStringSlice("labels"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fs.GetBool("missing").err().what(), "flag accessed but not defined: missing");
  EXPECT_EQ(fs.GetBool("user").err().what(), "trying to get bool value of flag of type string");
}

}  // namespace
}  // namespace kov::cmdtree
