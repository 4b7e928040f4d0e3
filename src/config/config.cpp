/*
 * Reads, decodes and writes the user configuration. Load picks the first existing file from
 * ConfigFileNames in the configuration directory and parses it as YAML, whatever its extension.
 * decodeConfig then copies the known keys onto a record that already holds the built-in defaults.
 * Keys are lower-cased on both sides, so key matching ignores case. Decoder gathers every
 * conversion problem instead of stopping at the first, so one error lists them all.
 * normalizeConfig runs on both load and save, and Save validates the record before writing it as
 * config.yaml.
 */
#include "config/config.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "config/paths.hpp"
#include "config/validate.hpp"
#include "core/fs.hpp"
#include "core/gofmt.hpp"
#include "core/strings.hpp"
#include "hostname/hostname.hpp"
#include "yaml/reader.hpp"
#include "yaml/resolve.hpp"
#include "yaml/writer.hpp"

namespace kov::config {

// Editor, Browser and Pager have no default and stay empty; ValidateConfig accepts them empty, but
// it rejects an empty Output, Remote, Color or Prompt.
Defaults DefaultDefaults() {
  Defaults d;
  d.Output = "table";
  d.Remote = "origin";
  d.Color = "auto";
  d.Prompt = "enabled";
  return d;
}

// CacheSize 1000 and MaxRetries 3 fall inside the ranges that ValidateConfig enforces (cache size
// 0 or at least 10, retries 0 to 10).
Polish DefaultPolish() {
  Polish p;
  p.CacheEnabled = true;
  p.CacheSize = 1000;
  p.CacheTTL = "5m";
  p.MaxRetries = 3;
  p.RetryDelay = "100ms";
  p.ShowProgress = true;
  p.ShowColors = true;
  return p;
}

// The platform list is set to a present, empty list rather than left nil; normalizeConfig turns a
// nil list into this same form.
Config DefaultConfig() {
  Config c;
  c.Defaults = DefaultDefaults();
  c.Polish = DefaultPolish();
  c.Platforms = core::List<Platform>::Empty();
  return c;
}

// Order decides which file Load reads when several exist. Each is parsed as YAML, and the bare
// "config" is tried last.
const std::vector<std::string>& ConfigFileNames() {
  static const std::vector<std::string> names = {
      "config.json",  "config.toml", "config.yaml",  "config.yml", "config.properties", "config.props", "config.prop",
      "config.hcl",   "config.tfvars", "config.dotenv", "config.env", "config.ini",       "config"};
  return names;
}

// Both sides go through NormalizeHost, and the scan is linear, so the first matching entry wins. A
// miss returns a default Platform with false.
std::pair<Platform, bool> Config::FindPlatformByHost(std::string_view host) const {
  std::string want = hostname::NormalizeHost(host);
  for (const auto& p : Platforms) {
    if (hostname::NormalizeHost(p.Host) == want) return {p, true};
  }
  return {Platform{}, false};
}

namespace {

// --- Lenient conversion of YAML values into the record's field types ---

// The Go type name of a decoded YAML value, for conversion errors.
std::string goTypeName(const yaml::Node& n) {
  if (n.kind == yaml::Kind::Mapping) return "map[string]interface {}";
  if (n.kind == yaml::Kind::Sequence) return "[]interface {}";
  if (n.tag == yaml::IntTag) return "int";
  if (n.tag == yaml::FloatTag) return "float64";
  if (n.tag == yaml::BoolTag) return "bool";
  return "string";
}

// Gives the short kind words used in "expected a map" messages, while goTypeName gives the longer
// type names used in conversion messages.
std::string_view kindWord(const yaml::Node& n) {
  if (n.kind == yaml::Kind::Mapping) return "map";
  if (n.kind == yaml::Kind::Sequence) return "slice";
  if (n.tag == yaml::IntTag) return "int";
  if (n.tag == yaml::FloatTag) return "float64";
  if (n.tag == yaml::BoolTag) return "bool";
  return "string";
}

// Go's strconv.ParseInt(s, 0, 64).
// The value of a scalar resolved as a float, YAML's infinities and NaN
// included.
double yamlFloat(const std::string& text) {
  // Lower-casing lets ".Inf", ".INF" and ".NaN" match, but strtod reads the original text, and
  // text with no number in it yields 0.
  std::string t = core::ToLower(text);
  if (t == ".inf" || t == "+.inf") return HUGE_VAL;
  if (t == "-.inf") return -HUGE_VAL;
  if (t == ".nan") return std::nan("");
  return std::strtod(text.c_str(), nullptr);
}

// Accepts an optional sign, underscores anywhere, and the prefixes 0x, 0o and 0b, or a bare
// leading 0 for octal. For example, "017" and "0o17" give 15, "0x1F" gives 31, and "08" fails
// because 8 is not an octal digit. Returns false on bad syntax or when the value is out of range;
// out is written only on success.
bool parseGoInt(std::string_view text, std::int64_t& out) {
  std::string s;
  for (char c : text) {
    // Underscores are dropped before anything else, so "1_000" reads as 1000, and "_" alone leaves
    // nothing and fails.
    if (c != '_') s.push_back(c);
  }
  std::string_view v = s;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return false;
  int base = 10;
  // A lone "0" is shorter than two characters and stays decimal; "0x" with nothing after the
  // prefix fails.
  if (v.size() >= 2 && v[0] == '0') {
    // Setting bit 0x20 lower-cases an ASCII letter, so "0X" and "0B" are accepted like "0x" and
    // "0b".
    char p = static_cast<char>(v[1] | 0x20);
    if (p == 'x') {
      base = 16;
      v.remove_prefix(2);
    } else if (p == 'o') {
      base = 8;
      v.remove_prefix(2);
    } else if (p == 'b') {
      base = 2;
      v.remove_prefix(2);
    } else {
      base = 8;
      v.remove_prefix(1);
    }
    if (v.empty()) return false;
  }
  // A 128-bit accumulator lets the value go one step past the int64 range without wrapping, so the
  // range check below sees the true magnitude.
  unsigned __int128 acc = 0;
  for (char c : v) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') {
      // Letters count as digits 10 to 35, and the base test on the next line rejects any that
      // exceed the base, such as 'g' in hex.
      d = (c | 0x20) - 'a' + 10;
    } else {
      return false;
    }
    if (d >= base) return false;
    acc = acc * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    // The limit INT64_MAX+1 allows the magnitude of INT64_MIN, so "-0x8000000000000000" parses
    // while the same text without the sign fails.
    if (acc > static_cast<unsigned __int128>(INT64_MAX) + 1) return false;
  }
  if (!neg && acc > static_cast<unsigned __int128>(INT64_MAX)) return false;
  out = neg ? static_cast<std::int64_t>(-static_cast<__int128>(acc)) : static_cast<std::int64_t>(acc);
  return true;
}

// Called only for bool-tagged scalars. It treats these three spellings as true and every other
// spelling as false.
bool scalarBool(const yaml::Node& n) {
  return n.value == "true" || n.value == "True" || n.value == "TRUE";
}

// Errors accumulate across every field of one decode, and decodeConfig reports them together at
// the end. A field that fails keeps its previous value.
struct Decoder {
  std::vector<std::string> errors;

  // Scalars are converted to text instead of being refused. A bool becomes "1" or "0", and an int
  // becomes its decimal form ("0x10" gives "16"). Floats keep their text as written.
  void toString(const yaml::Node& n, const std::string& name, std::string& out) {
    if (n.kind != yaml::Kind::Scalar) {
      errors.push_back(core::Sprintf("'%s' expected type 'string', got unconvertible type '%s'", name, goTypeName(n)));
      return;
    }
    if (n.tag == yaml::BoolTag) {
      out = scalarBool(n) ? "1" : "0";
    } else if (n.tag == yaml::IntTag) {
      std::int64_t v = 0;
      // An int-tagged value that does not fit int64 keeps its original text, with no error.
      out = parseGoInt(n.value, v) ? std::to_string(v) : n.value;
    } else {
      out = n.value;
    }
  }

  // Numbers count as true when they are non-zero; an int-tagged value that fails to parse gives
  // false, with no error.
  void toBool(const yaml::Node& n, const std::string& name, bool& out) {
    if (n.kind != yaml::Kind::Scalar) {
      errors.push_back(core::Sprintf("'%s' expected type 'bool', got unconvertible type '%s'", name, goTypeName(n)));
      return;
    }
    if (n.tag == yaml::BoolTag) {
      out = scalarBool(n);
    } else if (n.tag == yaml::IntTag) {
      std::int64_t v = 0;
      out = parseGoInt(n.value, v) && v != 0;
    } else if (n.tag == yaml::FloatTag) {
      // NaN compares unequal to 0, so ".nan" gives true.
      out = yamlFloat(n.value) != 0;
    } else {
      static const std::string_view trues[] = {"1", "t", "T", "TRUE", "true", "True"};
      static const std::string_view falses[] = {"0", "f", "F", "FALSE", "false", "False"};
      // An empty string is false. Other strings must match one of the listed spellings exactly, so
      // "yes" or "on" produces an error.
      if (n.value.empty()) {
        out = false;
        return;
      }
      for (auto t : trues) {
        if (n.value == t) {
          out = true;
          return;
        }
      }
      for (auto f : falses) {
        if (n.value == f) {
          out = false;
          return;
        }
      }
      errors.push_back(core::Sprintf("cannot parse '%s' as bool: strconv.ParseBool: parsing %q: invalid syntax", name,
                                     n.value));
    }
  }

  // On any error the field keeps its previous value, which is the default when decodeConfig is the
  // caller.
  void toInt(const yaml::Node& n, const std::string& name, std::int64_t& out) {
    if (n.kind != yaml::Kind::Scalar) {
      errors.push_back(core::Sprintf("'%s' expected type 'int64', got unconvertible type '%s'", name, goTypeName(n)));
      return;
    }
    if (n.tag == yaml::IntTag) {
      if (!parseGoInt(n.value, out)) {
        errors.push_back(core::Sprintf("cannot parse '%s' as int: strconv.ParseInt: parsing %q: value out of range",
                                       name, n.value));
      }
    } else if (n.tag == yaml::BoolTag) {
      out = scalarBool(n) ? 1 : 0;
    } else if (n.tag == yaml::FloatTag) {
      // A float becomes its whole part; one no int64 can hold is refused
      // rather than converted.
      double d = yamlFloat(n.value);
      // The conversion truncates toward zero, so 3.9 gives 3 and -2.5 gives -2. Infinities, NaN
      // and values outside [-2^63, 2^63) are rejected before the cast.
      if (std::isfinite(d) && d >= -0x1p63 && d < 0x1p63) {
        out = static_cast<std::int64_t>(d);
      } else {
        errors.push_back(core::Sprintf("cannot parse '%s' as int: strconv.ParseInt: parsing %q: value out of range",
                                       name, n.value));
      }
    } else if (n.value.empty()) {
      // An empty string reads as 0, with no error.
      out = 0;
    } else if (!parseGoInt(n.value, out)) {
      errors.push_back(core::Sprintf("cannot parse '%s' as int: strconv.ParseInt: parsing %q: invalid syntax", name,
                                     n.value));
    }
  }
};

// The entries of a mapping keyed by their lower-cased key text; a later key
// wins over an earlier one of the same spelling.
std::vector<std::pair<std::string, const yaml::Node*>> lowerEntries(const yaml::Node& map) {
  std::vector<std::pair<std::string, const yaml::Node*>> out;
  // at records where each lower-cased key sits in out, so a repeated key overwrites the value in
  // place. For example, "Host: a" followed by "host: b" yields one "host" entry, in the first
  // key's position, holding b.
  std::unordered_map<std::string, std::size_t> at;  // key -> its place in out
  for (const auto& e : map.entries) {
    std::string key = core::ToLower(e.key.value);
    auto [it, inserted] = at.try_emplace(key, out.size());
    if (!inserted) {
      out[it->second].second = &e.value;
    } else {
      out.emplace_back(std::move(key), &e.value);
    }
  }
  return out;
}

const yaml::Node* lookup(const std::vector<std::pair<std::string, const yaml::Node*>>& entries, std::string_view key) {
  for (const auto& [k, v] : entries) {
    // A key whose value is null counts as absent, so the field keeps its default.
    if (k == key) return v->isNull() ? nullptr : v;
  }
  return nullptr;
}

// A section that is present but not a mapping cannot be decoded into its
// record.
bool sectionMap(Decoder& dec, const yaml::Node* n, const char* name) {
  // An absent section is silently skipped. A present section that is not a mapping (a list, say)
  // adds an error and is not decoded.
  if (!n) return false;
  if (n->kind != yaml::Kind::Mapping) {
    dec.errors.push_back(core::Sprintf("'%s' expected a map, got '%s'", name, kindWord(*n)));
    return false;
  }
  return true;
}

// Keys other than host, type, api_url and auth are ignored, and missing ones stay empty.
void decodePlatform(Decoder& dec, const yaml::Node& n, const std::string& name, Platform& p) {
  // A null item leaves p untouched, and the caller still appends it as an empty entry.
  if (n.isNull()) return;
  if (n.kind != yaml::Kind::Mapping) {
    dec.errors.push_back(core::Sprintf("'%s' expected a map, got '%s'", name, kindWord(n)));
    return;
  }
  auto entries = lowerEntries(n);
  if (auto v = lookup(entries, "host")) dec.toString(*v, name + ".host", p.Host);
  if (auto v = lookup(entries, "type")) dec.toString(*v, name + ".type", p.Type);
  if (auto v = lookup(entries, "api_url")) dec.toString(*v, name + ".api_url", p.APIURL);
  if (auto v = lookup(entries, "auth")) dec.toString(*v, name + ".auth", p.Auth);
}

// Every field starts from its default and only keys present in the document overwrite it. Unknown
// top-level sections are ignored.
core::Result<Config> decodeConfig(const yaml::Node& root) {
  Config cfg;
  cfg.Defaults = DefaultDefaults();
  cfg.Polish = DefaultPolish();
  // An empty document yields the defaults, with Platforms left as constructed; Load's
  // normalizeConfig then makes it an empty list.
  if (root.isNull()) return cfg;
  // A top-level list or scalar is refused outright, with the line number of the root node.
  if (root.kind != yaml::Kind::Mapping) {
    return core::Errorf("yaml: unmarshal errors:\n  line %d: cannot unmarshal %s into map[string]interface {}",
                        root.line, root.kind == yaml::Kind::Sequence ? yaml::SeqTag : root.tag.view());
  }
  Decoder dec;
  auto top = lowerEntries(root);

  if (auto d = lookup(top, "defaults"); sectionMap(dec, d, "defaults")) {
    auto e = lowerEntries(*d);
    auto& o = cfg.Defaults;
    std::pair<const char*, std::string*> fields[] = {{"output", &o.Output}, {"editor", &o.Editor},
                                                      {"browser", &o.Browser}, {"remote", &o.Remote},
                                                      {"color", &o.Color},   {"pager", &o.Pager},
                                                      {"prompt", &o.Prompt}};
    for (auto& [key, field] : fields) {
      if (auto v = lookup(e, key)) dec.toString(*v, std::string("defaults.") + key, *field);
    }
  }

  if (auto p = lookup(top, "polish"); sectionMap(dec, p, "polish")) {
    auto e = lowerEntries(*p);
    auto& o = cfg.Polish;
    if (auto v = lookup(e, "cache_enabled")) dec.toBool(*v, "polish.cache_enabled", o.CacheEnabled);
    if (auto v = lookup(e, "cache_size")) dec.toInt(*v, "polish.cache_size", o.CacheSize);
    if (auto v = lookup(e, "cache_ttl")) dec.toString(*v, "polish.cache_ttl", o.CacheTTL);
    if (auto v = lookup(e, "max_retries")) dec.toInt(*v, "polish.max_retries", o.MaxRetries);
    if (auto v = lookup(e, "retry_delay")) dec.toString(*v, "polish.retry_delay", o.RetryDelay);
    if (auto v = lookup(e, "show_progress")) dec.toBool(*v, "polish.show_progress", o.ShowProgress);
    if (auto v = lookup(e, "show_colors")) dec.toBool(*v, "polish.show_colors", o.ShowColors);
  }

  if (auto p = lookup(top, "platforms")) {
    // A present platforms key replaces the list entirely rather than appending to it.
    cfg.Platforms = core::List<Platform>::Empty();
    if (p->kind == yaml::Kind::Sequence) {
      for (std::size_t i = 0; i < p->items.size(); ++i) {
        Platform pl;
        decodePlatform(dec, p->items[i], core::Sprintf("platforms[%d]", i), pl);
        // Each item is appended even when it failed to decode, so the entries keep their indexes:
        // platforms[i] in messages matches position i.
        cfg.Platforms.push_back(pl);
      }
    } else if (p->kind == yaml::Kind::Mapping) {
      // An empty mapping is accepted as an empty list; a non-empty one is an error.
      if (!p->entries.empty()) dec.errors.push_back("'platforms': source data must be an array or slice, got map");
    } else {
      // A single value stands for a list of one.
      Platform pl;
      decodePlatform(dec, *p, "platforms[0]", pl);
      cfg.Platforms.push_back(pl);
    }
  }

  if (auto a = lookup(top, "aliases"); sectionMap(dec, a, "aliases")) {
    // The last of the keys that differ only in case wins, as in
    // lowerEntries: walked from the end, the first one met is kept. An
    // aliases section may be large, so no second index of it is built.
    for (auto e = a->entries.rbegin(); e != a->entries.rend(); ++e) {
      auto [at, added] = cfg.Aliases.try_emplace(core::ToLower(e->key.value));
      // A null value still adds its key, holding empty text, which ValidateConfig later rejects
      // when the record is saved.
      if (added && !e->value.isNull()) dec.toString(e->value, "aliases[" + at->first + "]", at->second);
    }
  }

  if (!dec.errors.empty()) {
    // Sorting makes the message order independent of the order of keys in the file.
    std::sort(dec.errors.begin(), dec.errors.end());
    std::string text = core::Sprintf("%d error(s) decoding:\n", dec.errors.size());
    for (const auto& e : dec.errors) text += "\n* " + e;
    return core::NewError(text);
  }
  return cfg;
}

// A Polish equal to the all-zero record is replaced by the defaults. A file that sets
// cache_enabled false, cache_size 0, max_retries 0, the two duration texts empty and both show
// flags false therefore reads back with the defaults.
Config normalizeConfig(Config c) {
  if (c.Polish == config::Polish{}) c.Polish = DefaultPolish();
  if (c.Platforms.IsNil()) c.Platforms = core::List<Platform>::Empty();
  return c;
}

// Anything stat succeeds on and that is not a directory counts as a file. A dangling symlink fails
// stat and is skipped.
bool isRegularFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Each section's keys are added in alphabetical order, and each field is written even when empty.
// Aliases come out sorted because std::map iterates in key order.
yaml::Node marshalConfig(const Config& c) {
  auto root = yaml::Node::Map();
  auto& aliases = root.add("aliases", yaml::Node::Map());
  for (const auto& [k, v] : c.Aliases) aliases.add(k, yaml::Node::Str(v));

  auto& d = root.add("defaults", yaml::Node::Map());
  d.add("browser", yaml::Node::Str(c.Defaults.Browser));
  d.add("color", yaml::Node::Str(c.Defaults.Color));
  d.add("editor", yaml::Node::Str(c.Defaults.Editor));
  d.add("output", yaml::Node::Str(c.Defaults.Output));
  d.add("pager", yaml::Node::Str(c.Defaults.Pager));
  d.add("prompt", yaml::Node::Str(c.Defaults.Prompt));
  d.add("remote", yaml::Node::Str(c.Defaults.Remote));

  auto& platforms = root.add("platforms", yaml::Node::Seq());
  for (const auto& p : c.Platforms) {
    auto m = yaml::Node::Map();
    m.add("api_url", yaml::Node::Str(p.APIURL));
    m.add("auth", yaml::Node::Str(p.Auth));
    m.add("host", yaml::Node::Str(p.Host));
    m.add("type", yaml::Node::Str(p.Type));
    platforms.push(std::move(m));
  }

  auto& p = root.add("polish", yaml::Node::Map());
  p.add("cache_enabled", yaml::Node::Bool(c.Polish.CacheEnabled));
  p.add("cache_size", yaml::Node::Int(c.Polish.CacheSize));
  p.add("cache_ttl", yaml::Node::Str(c.Polish.CacheTTL));
  p.add("max_retries", yaml::Node::Int(c.Polish.MaxRetries));
  p.add("retry_delay", yaml::Node::Str(c.Polish.RetryDelay));
  p.add("show_colors", yaml::Node::Bool(c.Polish.ShowColors));
  p.add("show_progress", yaml::Node::Bool(c.Polish.ShowProgress));
  return root;
}

// The file's text and tree are gone when this returns.
core::Result<Config> readConfigFile(const std::string& path) {
  auto data = core::ReadFile(path);
  if (!data) return data.err();
  auto root = yaml::Parse(*data);
  if (!root) return root.err();
  return decodeConfig(*root);
}

}  // namespace

// Only the first existing file is read. If it fails to read or decode, that error is returned and
// no later name is tried. The directory is not created here.
core::Result<Config> Load() {
  auto dir = ConfigDir();
  if (!dir) return dir.err();
  for (const auto& name : ConfigFileNames()) {
    std::string path = *dir + "/" + name;
    if (!isRegularFile(path)) continue;
    auto cfg = readConfigFile(path);
    if (!cfg) return cfg.err();
    return normalizeConfig(std::move(*cfg));
  }
  return normalizeConfig(DefaultConfig());
}

// Any failure, including a missing home directory or a malformed file, silently yields the
// built-in defaults.
Config LoadSafe() {
  auto cfg = Load();
  if (!cfg) return DefaultConfig();
  return std::move(*cfg);
}

// The record is always written as config.yaml. Load tries several names before that one, such as
// config.json and config.toml, so when one of those exists it, not the saved file, is what the
// next Load reads.
core::Error Save(const Config& cfg) {
  // Validation comes first, so an invalid record creates no directory and writes no file.
  if (auto err = ValidateConfig(cfg)) return err;
  auto dir = ConfigDir();
  if (!dir) return dir.err();
  if (auto err = core::MkdirAll(*dir, 0755)) return err;
  Config c = normalizeConfig(cfg);
  return core::WriteFileAtomic(*dir + "/config.yaml", yaml::Marshal(marshalConfig(c)), 0644);
}

}  // namespace kov::config
