/*
 * Decodes the account file into authFileData and encodes it back.
 * unmarshalAuthFileDataWithRepairInfo parses the whole text as YAML, matches the three section
 * names after trimming and lowercasing, and merges repeated sections or entries, flagging them as
 * repairs; when the text is not valid YAML it falls back to lenientAuthFileParser, which reads
 * line by line by indentation. Type mistakes inside one value are gathered by typeErrors and
 * reported as one error. The two marshal functions write sorted entries in an ordinary form with
 * lowercase section names or a repair form with camel-case ones, and the decoder reads both back.
 */
#include "authstore/auth_reader.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utf8proc.h>
#include <vector>

#include "core/base64.hpp"
#include "core/gofmt.hpp"
#include "core/utf8.hpp"
#include "yaml/reader.hpp"
#include "yaml/sort.hpp"
#include "yaml/writer.hpp"

namespace kov::authstore {

namespace {

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Lowercases rune by rune with utf8proc; a byte that is not valid UTF-8 is copied unchanged, so
// odd input still yields a comparable string.
std::string toLower(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto r = core::DecodeRune(s, i);
    if (r.rune == core::RuneError && r.size == 1) {
      out.push_back(s[i]);
    } else {
      core::AppendRune(out, char32_t(utf8proc_tolower(utf8proc_int32_t(r.rune))));
    }
    i += r.size;
  }
  return out;
}

constexpr std::string_view kHosts = "hosts";
constexpr std::string_view kRepoToAuth = "repotoauth";
constexpr std::string_view kActiveAccounts = "activeaccounts";

// Decoding errors worded as the YAML library the files were first read with
// words them, collected over one value and reported together.
class typeErrors {
 public:
  // Names the node by tag: mappings and sequences by their fixed tags, an untagged scalar as a
  // string, any other node by its own tag. A scalar's text is quoted, cut to 7 bytes plus "..."
  // when longer than 10: "abcdefghijk" shows as `abcdefg...`.
  void mismatch(const yaml::Node& n, std::string_view target) {
    std::string tag = n.kind == yaml::Kind::Mapping    ? std::string(yaml::MapTag)
                      : n.kind == yaml::Kind::Sequence ? std::string(yaml::SeqTag)
                      : n.tag.empty()                  ? std::string(yaml::StrTag)
                                                       : std::string(n.tag);
    std::string value;
    if (n.kind == yaml::Kind::Scalar) {
      value = n.value.size() > 10 ? " `" + n.value.substr(0, 7) + "...`" : " `" + n.value + "`";
    }
    msgs_.push_back(core::Sprintf("line %d: cannot unmarshal %s%s into %s", n.line, tag, value, target));
  }

  // Every key of a mapping must be unique: each repeated key is reported
  // against its first occurrence, in one pass over the entries.
  void uniqueKeys(const yaml::Node& m) {
    struct Repeat {
      std::size_t first, later;
    };
    // One table per key kind, indexed by the kind's value, so a scalar key and a non-scalar key
    // with equal text are not taken as repeats.
    std::unordered_map<std::string, std::size_t> firstOf[3];
    std::vector<Repeat> repeats;
    for (std::size_t j = 0; j < m.entries.size(); j++) {
      const auto& k = m.entries[j].key;
      auto [it, inserted] = firstOf[int(k.kind)].try_emplace(k.value, j);
      if (!inserted) repeats.push_back({it->second, j});
    }
    // The stable sort by first occurrence groups each key's repeats in entry order: keys a, b, a,
    // b, a at 0 to 4 give (0,2), (1,3), (0,4), reported as (0,2), (0,4), (1,3).
    std::stable_sort(repeats.begin(), repeats.end(), [](const Repeat& a, const Repeat& b) { return a.first < b.first; });
    for (const auto& r : repeats) {
      const auto& a = m.entries[r.first].key;
      const auto& b = m.entries[r.later].key;
      msgs_.push_back(core::Sprintf("line %d: mapping key %s already defined at line %d", b.line,
                                    core::Quote(b.value), a.line));
    }
  }

  void add(std::string msg) { msgs_.push_back(std::move(msg)); }

  // No messages means no error; otherwise one error holding every message, each on its own
  // indented line.
  core::Error err() const {
    if (msgs_.empty()) return {};
    std::string text = "yaml: unmarshal errors:";
    for (const auto& m : msgs_) text += "\n  " + m;
    return core::NewError(text);
  }

 private:
  std::vector<std::string> msgs_;
};

// A scalar's text as a string field receives it.
std::string scalarText(const yaml::Node& n, typeErrors& errs) {
  if (n.kind != yaml::Kind::Scalar) {
    errs.mismatch(n, "string");
    return {};
  }
  // A null scalar gives an empty string without an error.
  if (n.isNull()) return {};
  if (n.tag == yaml::BinaryTag) {
    // Whitespace inside a !!binary value is dropped before decoding, so line-wrapped base64
    // decodes too.
    std::string compact;
    for (char c : n.value) {
      if (!isSpace(static_cast<unsigned char>(c))) compact.push_back(c);
    }
    auto raw = core::Base64Decode(compact);
    if (!raw) {
      errs.add(core::Sprintf("line %d: !!binary value contains invalid base64 data", n.line));
      return {};
    }
    return *raw;
  }
  return n.value;
}

// An entry's key as the writer meant it: a key that is not UTF-8 is
// written as !!binary and read back to the same bytes.
std::string keyText(const yaml::Node& k) {
  if (k.kind != yaml::Kind::Scalar || k.tag != yaml::BinaryTag) return k.value;
  typeErrors errs;
  std::string text = scalarText(k, errs);
  // When the !!binary text does not decode, the key keeps its written text instead of failing the
  // file.
  return errs.err() ? k.value : text;
}

core::Result<HostAuth> decodeHostAuth(const yaml::Node& v) {
  HostAuth a;
  // A null value stands for a host with every field empty.
  if (v.kind == yaml::Kind::Scalar && v.isNull()) return a;
  typeErrors errs;
  if (v.kind != yaml::Kind::Mapping) {
    errs.mismatch(v, "config.HostAuth");
    return errs.err();
  }
  // Repeated field names inside one host are errors here, unlike repeated host names, which only
  // count as repairs.
  errs.uniqueKeys(v);
  for (const auto& e : v.entries) {
    const std::string& k = e.key.value;
    // Field names match exactly and unknown ones are skipped; every field error is gathered before
    // any is returned.
    std::string* field = k == "token"      ? &a.Token
                         : k == "user"     ? &a.User
                         : k == "protocol" ? &a.Protocol
                         : k == "source"   ? &a.Source
                         : k == "platform" ? &a.Platform
                                           : nullptr;
    if (field) *field = scalarText(e.value, errs);
  }
  if (auto err = errs.err()) return err;
  return a;
}

// Adds the entries of one section to the section's map; an entry that is
// already there is replaced and counts as a repair.
template <class Map>
void mergeSection(std::optional<Map>& into, Map&& from, bool& repaired) {
  // The section is created even when from is empty, so a present but empty section still counts as
  // found; a key from an earlier copy of the section is overwritten by the later one.
  if (!into) into.emplace();
  for (auto& [k, v] : from) {
    if (into->contains(k)) repaired = true;
    (*into)[k] = std::move(v);
  }
}

}  // namespace

core::Result<std::pair<HostAuthMap, bool>> decodeHostAuthMapping(const std::string&, const yaml::Node& value) {
  HostAuthMap out;
  bool dup = false;
  for (const auto& e : value.entries) {
    std::string key = keyText(e.key);
    auto a = decodeHostAuth(e.value);
    if (!a) return a.err();
    // A host name repeated within one mapping is a repair, not an error: the later value wins.
    if (out.contains(key)) dup = true;
    out[key] = std::move(*a);
  }
  return std::pair{std::move(out), dup};
}

core::Result<RepoAuth> decodeRepoAuthValue(const yaml::Node& v) {
  RepoAuth r;
  if (v.kind == yaml::Kind::Scalar && v.isNull()) return r;
  // Repo pins are read tolerantly: keys are trimmed and lowercased, scalar values trimmed,
  // non-scalar values read as empty, unknown keys ignored and a repeated key overwrites, so
  // "AuthType" and " authtype " both fill AuthType.
  if (v.kind == yaml::Kind::Mapping) {
    for (const auto& e : v.entries) {
      std::string k = toLower(trimSpace(e.key.value));
      std::string text;
      if (e.value.kind == yaml::Kind::Scalar) {
        text = e.value.tag == yaml::BinaryTag ? keyText(e.value) : std::string(trimSpace(e.value.value));
      }
      if (k == "host") {
        r.Host = text;
      } else if (k == "user") {
        r.User = text;
      } else if (k == "authtype") {
        r.AuthType = text;
      }
    }
    return r;
  }
  typeErrors errs;
  errs.mismatch(v, "config.RepoAuth");
  return errs.err();
}

core::Result<std::pair<RepoAuthMap, bool>> decodeRepoAuthMapping(const std::string&, const yaml::Node& value) {
  RepoAuthMap out;
  bool dup = false;
  for (const auto& e : value.entries) {
    std::string key = keyText(e.key);
    auto r = decodeRepoAuthValue(e.value);
    if (!r) return r.err();
    if (out.contains(key)) dup = true;
    out[key] = std::move(*r);
  }
  return std::pair{std::move(out), dup};
}

core::Result<std::pair<ActiveAccountMap, bool>> decodeStringMapping(const std::string&, const yaml::Node& value) {
  ActiveAccountMap out;
  bool dup = false;
  for (const auto& e : value.entries) {
    std::string key = keyText(e.key);
    typeErrors errs;
    // Values go through scalarText, so a non-scalar value fails the whole file.
    std::string s = scalarText(e.value, errs);
    if (auto err = errs.err()) return err;
    if (out.contains(key)) dup = true;
    out[key] = std::move(s);
  }
  return std::pair{std::move(out), dup};
}

core::Result<decodedAuthFile> unmarshalAuthFileDataWithRepairInfo(std::string_view content) {
  std::string_view trimmed = trimSpace(content);
  // Blank content decodes to no data and no repair flags.
  if (trimmed.empty()) return decodedAuthFile{};

  auto doc = yaml::Parse(trimmed);
  if (!doc) {
    // Invalid YAML gets one more chance line by line; that result is taken, marked both repaired
    // and lenient, only when at least one line was used, otherwise the parse error stands.
    auto [data, took] = parseLenientAuthFileData(trimmed);
    if (took) return decodedAuthFile{std::move(data), true, true};
    return doc.err();
  }
  const yaml::Node& root = *doc;
  if (root.kind == yaml::Kind::Scalar && root.line == 0) return decodedAuthFile{};
  if (root.kind != yaml::Kind::Mapping) return core::NewError("auth config must be a YAML mapping");

  decodedAuthFile out;
  std::set<std::string> sectionsMet, othersMet;
  for (const auto& e : root.entries) {
    const std::string& written = e.key.value;
    std::string name = toLower(trimSpace(written));
    // Keys outside the three sections are left out of the data but must still be unique after
    // trimming and lowercasing: "Foo" and "foo" together fail.
    if (name != kHosts && name != kRepoToAuth && name != kActiveAccounts) {
      if (!othersMet.insert(name).second) {
        return core::Errorf("auth config contains duplicate top-level key %q", written);
      }
      continue;
    }
    // A section written twice, even under different spellings such as hosts and Hosts, is merged
    // and flagged as a repair.
    if (!sectionsMet.insert(name).second) out.repaired = true;
    // A null section counts as met but adds nothing; any other non-mapping value is an error.
    if (e.value.kind == yaml::Kind::Scalar && e.value.isNull()) continue;
    if (e.value.kind != yaml::Kind::Mapping) return core::Errorf("auth config key %q must be a mapping", written);
    if (name == kHosts) {
      auto r = decodeHostAuthMapping(written, e.value);
      if (!r) return r.err();
      out.repaired |= r->second;
      mergeSection(out.data.Hosts, std::move(r->first), out.repaired);
    } else if (name == kRepoToAuth) {
      auto r = decodeRepoAuthMapping(written, e.value);
      if (!r) return r.err();
      out.repaired |= r->second;
      mergeSection(out.data.RepoToAuth, std::move(r->first), out.repaired);
    } else {
      auto r = decodeStringMapping(written, e.value);
      if (!r) return r.err();
      out.repaired |= r->second;
      mergeSection(out.data.ActiveAccounts, std::move(r->first), out.repaired);
    }
  }
  return out;
}

std::tuple<std::string, std::string, bool> splitYAMLKeyValue(std::string_view line) {
  auto colon = line.find(':');
  // Without a colon the whole line is the key and there is no value.
  if (colon == std::string_view::npos) return {std::string(line), "", false};
  std::string key(trimSpace(line.substr(0, colon)));
  std::string_view value = trimSpace(line.substr(colon + 1));
  auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!value.empty() && quote(value.front())) value.remove_prefix(1);
  while (!value.empty() && quote(value.back())) value.remove_suffix(1);
  return {std::move(key), std::string(value), !value.empty()};
}

void lenientAuthFileParser::parseLine(std::string_view line) {
  std::string_view trimmed = trimSpace(line);
  if (trimmed.empty() || trimmed.front() == '#') return;
  std::int64_t indent = 0;
  while (std::size_t(indent) < line.size() && line[std::size_t(indent)] == ' ') indent++;
  auto [key, value, hasValue] = splitYAMLKeyValue(trimmed);
  if (key.empty()) return;
  // A valueless key at column 0 opens a section, stored lowercased, and forgets the current host
  // and repo with their indentation.
  if (indent == 0 && !hasValue) {
    section = toLower(key);
    currentHost.clear();
    hostIndent = -1;
    currentRepo.clear();
    repoIndent = -1;
    return;
  }
  if (section == kHosts) {
    parseHostLine(indent, key, value, hasValue);
  } else if (section == kRepoToAuth) {
    parseRepoToAuthLine(indent, key, value, hasValue);
  } else if (section == kActiveAccounts) {
    // In activeaccounts only indented lines with a value are taken, as key to value; lines in any
    // other section are ignored.
    if (hasValue && indent > 0) {
      if (!data.ActiveAccounts) data.ActiveAccounts.emplace();
      (*data.ActiveAccounts)[key] = value;
      tookLine = true;
    }
  }
}

void lenientAuthFileParser::parseHostLine(std::int64_t indent, const std::string& key, const std::string& value,
                                          bool hasValue) {
  // A valueless line opens a new host when none is open or it is no deeper than the open one, so
  // siblings at the same indentation each start an entry: after hosts:, the line "  github.com:"
  // opens a host at indent 2, and "    user: me" then sets its User to me.
  if (!hasValue && (currentHost.empty() || indent <= hostIndent)) {
    currentHost = key;
    hostIndent = indent;
    if (!data.Hosts) data.Hosts.emplace();
    data.Hosts->try_emplace(key);
    tookLine = true;
    return;
  }
  // Lines before any host or no deeper than it are dropped; a deeper valueless line with a known
  // field name sets that field to empty.
  if (currentHost.empty() || indent <= hostIndent) return;
  HostAuth& a = (*data.Hosts)[currentHost];
  std::string k = toLower(key);
  std::string* field = k == "user"       ? &a.User
                       : k == "token"    ? &a.Token
                       : k == "source"   ? &a.Source
                       : k == "platform" ? &a.Platform
                       : k == "protocol" ? &a.Protocol
                                         : nullptr;
  // Unknown field names are skipped without marking the line as taken.
  if (!field) return;
  *field = value;
  tookLine = true;
}

void lenientAuthFileParser::parseRepoToAuthLine(std::int64_t indent, const std::string& key, const std::string& value,
                                                bool hasValue) {
  // The same indentation rules as for hosts, applied to repository entries.
  if (!hasValue && (currentRepo.empty() || indent <= repoIndent)) {
    currentRepo = key;
    repoIndent = indent;
    if (!data.RepoToAuth) data.RepoToAuth.emplace();
    data.RepoToAuth->try_emplace(key);
    tookLine = true;
    return;
  }
  if (currentRepo.empty() || indent <= repoIndent) return;
  RepoAuth& r = (*data.RepoToAuth)[currentRepo];
  std::string k = toLower(key);
  std::string* field = k == "host" ? &r.Host : k == "user" ? &r.User : k == "authtype" ? &r.AuthType : nullptr;
  if (!field) return;
  *field = value;
  tookLine = true;
}

std::pair<authFileData, bool> parseLenientAuthFileData(std::string_view content) {
  lenientAuthFileParser p;
  std::size_t start = 0;
  for (;;) {
    auto nl = content.find('\n', start);
    // Every segment between newlines is fed in order, including the one after the last newline; a
    // trailing carriage return is removed by the trimming in parseLine.
    p.parseLine(content.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  // tookLine tells whether any line contributed, which decides whether the lenient result replaces
  // the parse error.
  return {std::move(p.data), p.tookLine};
}

namespace {

template <class Map>
std::vector<const typename Map::value_type*> sortedEntries(const Map& m) {
  std::vector<const typename Map::value_type*> out;
  for (const auto& kv : m) out.push_back(&kv);
  std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return yaml::KeyLess(a->first, b->first); });
  return out;
}

yaml::Node hostsNode(const std::optional<HostAuthMap>& hosts) {
  yaml::Node n = yaml::Node::Map();
  if (!hosts) return n;
  for (const auto* kv : sortedEntries(*hosts)) {
    yaml::Node& a = n.add(kv->first, yaml::Node::Map());
    a.add("token", yaml::Node::Str(kv->second.Token));
    a.add("user", yaml::Node::Str(kv->second.User));
    a.add("protocol", yaml::Node::Str(kv->second.Protocol));
    a.add("source", yaml::Node::Str(kv->second.Source));
    // token, user, protocol and source are always written, even when empty; platform only when
    // set.
    if (!kv->second.Platform.empty()) a.add("platform", yaml::Node::Str(kv->second.Platform));
  }
  return n;
}

yaml::Node pinsNode(const RepoAuthMap& pins) {
  yaml::Node n = yaml::Node::Map();
  for (const auto* kv : sortedEntries(pins)) {
    yaml::Node& r = n.add(kv->first, yaml::Node::Map());
    r.add("host", yaml::Node::Str(kv->second.Host));
    r.add("user", yaml::Node::Str(kv->second.User));
    r.add("authType", yaml::Node::Str(kv->second.AuthType));
  }
  return n;
}

yaml::Node activeNode(const ActiveAccountMap& active) {
  yaml::Node n = yaml::Node::Map();
  for (const auto* kv : sortedEntries(active)) n.add(kv->first, yaml::Node::Str(kv->second));
  return n;
}

// Absent and empty sections are treated alike.
bool hasEntries(const auto& m) { return m && !m->empty(); }

}  // namespace

std::string marshalAuthFileOrdinary(const authFileData& data) {
  yaml::Node root = yaml::Node::Map();
  // hosts is always written, as an empty mapping when there are none, while the other sections
  // appear only with entries.
  if (hasEntries(data.ActiveAccounts)) root.add("activeaccounts", activeNode(*data.ActiveAccounts));
  root.add("hosts", hostsNode(data.Hosts));
  if (hasEntries(data.RepoToAuth)) root.add("repotoauth", pinsNode(*data.RepoToAuth));
  return yaml::Marshal(root);
}

std::string marshalAuthFileRepairForm(const authFileData& data) {
  yaml::Node root = yaml::Node::Map();
  // The repair form puts hosts first and spells the other sections in camel case; the decoder
  // lowercases top-level names, so both forms load the same.
  root.add("hosts", hostsNode(data.Hosts));
  if (hasEntries(data.RepoToAuth)) root.add("repoToAuth", pinsNode(*data.RepoToAuth));
  if (hasEntries(data.ActiveAccounts)) root.add("activeAccounts", activeNode(*data.ActiveAccounts));
  return yaml::Marshal(root);
}

}  // namespace kov::authstore
