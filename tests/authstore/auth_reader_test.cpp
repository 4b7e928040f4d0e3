/*
 * Tests the auth-file reader and the two writers. unmarshalAuthFileDataWithRepairInfo turns YAML
 * text into authFileData plus a repaired flag, and the writers turn it back into text. The reader
 * cases cover empty input, sections in any case or given twice, how field keys match, damage that
 * fails the load, and a line-by-line fallback used when the YAML itself does not parse. The writer
 * cases fix the exact text of the ordinary and repair forms, then require that any written text
 * reads back equal and unrepaired. decode and decodeError wrap the reader so each case fits in one
 * expression.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "authstore/auth_reader.hpp"
#include "support/hostile_yaml.hpp"
#include "yaml/reader.hpp"

namespace kov::authstore {
namespace {

// Records a test failure when the reader errors, and then returns an empty decodedAuthFile. The
// caller's later checks then fail on the values instead of using a result that is not there.
decodedAuthFile decode(const std::string& content) {
  auto r = unmarshalAuthFileDataWithRepairInfo(content);
  EXPECT_TRUE(r.ok()) << r.err().what();
  return r.ok() ? *r : decodedAuthFile{};
}

// Returns the reader's error text, or the marker "<no error>" on success, so an unexpected success
// shows up as a plain string mismatch against the wanted message.
std::string decodeError(const std::string& content) {
  auto r = unmarshalAuthFileDataWithRepairInfo(content);
  return r.ok() ? "<no error>" : r.err().what();
}

TEST(AuthFileReader, NothingToRead) {
  // Blank, whitespace-only and comment-only texts all give default data, with every section absent
  // and no repair.
  for (std::string content : {"", "  \n\t\n", "# only\n# comments\n"}) {
    auto d = decode(content);
    EXPECT_EQ(d.data, authFileData{}) << content;
    EXPECT_FALSE(d.repaired) << content;
  }
}

TEST(AuthFileReader, SectionsInAnyCaseAndTwice) {
  // Section names match regardless of case. A single section read cleanly is no repair, and the
  // sections not named stay absent rather than empty.
  auto d = decode("Hosts:\n  h1:\n    token: a\n    user: u1\n");
  EXPECT_FALSE(d.repaired);
  ASSERT_TRUE(d.data.Hosts);
  EXPECT_EQ((*d.data.Hosts)["h1"], (HostAuth{"a", "u1", "", "", ""}));
  EXPECT_FALSE(d.data.RepoToAuth);
  EXPECT_FALSE(d.data.ActiveAccounts);

  // Each known section appears twice under different spellings, which sets repaired. Hosts merge
  // by entry across both sections, giving 3 entries (h1, h2, h3). The later h1 replaces the
  // earlier one outright, so its user is lost. Active accounts from both sections are combined.
  d = decode(
      "hosts:\n  h1: {token: old, user: u1}\n  h2: {token: t2}\n"
      "activeAccounts:\n  h1: u1\n"
      "HOSTS:\n  h1: {token: new}\n  h3:\n"
      "ACTIVEACCOUNTS: {h2: u2}\n");
  EXPECT_TRUE(d.repaired);
  ASSERT_TRUE(d.data.Hosts);
  EXPECT_EQ(d.data.Hosts->size(), 3u);
  EXPECT_EQ((*d.data.Hosts)["h1"], (HostAuth{"new", "", "", "", ""}));  // the later one wins whole
  EXPECT_EQ((*d.data.Hosts)["h3"], HostAuth{});                         // an entry without a value
  EXPECT_EQ(*d.data.ActiveAccounts, (ActiveAccountMap{{"h1", "u1"}, {"h2", "u2"}}));

  // The same entry twice inside one section is a repair as well.
  d = decode("hosts:\n  h1: {token: a}\n  h1: {token: b}\n");
  EXPECT_TRUE(d.repaired);
  EXPECT_EQ((*d.data.Hosts)["h1"].Token, "b");
}

TEST(AuthFileReader, EmptySectionsAndOtherKeys) {
  // An empty value, ~ and null all leave a section absent. An unknown top-level key is skipped
  // without counting as a repair.
  auto d = decode("hosts:\nrepoToAuth: ~\nactiveAccounts: null\nsomething: else\n");
  EXPECT_EQ(d.data, authFileData{});
  EXPECT_FALSE(d.repaired);
  // A section met twice counts as repaired even when one of them is empty.
  d = decode("hosts:\nhosts: {h: {token: t}}\n");
  EXPECT_TRUE(d.repaired);
  EXPECT_EQ(d.data.Hosts->size(), 1u);
  // An empty mapping is a present section.
  d = decode("hosts: {}\n");
  ASSERT_TRUE(d.data.Hosts);
  EXPECT_TRUE(d.data.Hosts->empty());
}

TEST(AuthFileReader, FieldKeys) {
  // Account fields match exactly; pin fields regardless of case and blanks.
  auto d = decode(
      "hosts:\n  h:\n    Token: t\n    user: u\n    extra: x\n"
      "repoToAuth:\n  o/r:\n    AuthType: ' kov-file '\n    HOST: h\n    user: {nested: 1}\n  o/empty:\n");
  EXPECT_EQ((*d.data.Hosts)["h"], (HostAuth{"", "u", "", "", ""}));
  EXPECT_EQ((*d.data.RepoToAuth)["o/r"], (RepoAuth{"h", "", "kov-file"}));
  EXPECT_EQ((*d.data.RepoToAuth)["o/empty"], RepoAuth{});
  // Scalars of any type read as their text.
  d = decode("hosts:\n  h: {token: 12345, user: true, platform: gitea}\nactiveAccounts: {h: 007, g: ~}\n");
  EXPECT_EQ((*d.data.Hosts)["h"], (HostAuth{"12345", "true", "", "", "gitea"}));
  EXPECT_EQ(*d.data.ActiveAccounts, (ActiveAccountMap{{"g", ""}, {"h", "007"}}));
}

TEST(AuthFileReader, DamageThatFails) {
  struct Case {
    std::string content, want;
  };
  // Each case pairs damaged input with the exact message. A top-level key repeated in another case
  // fails and names the later spelling, unlike a known section given twice. Errors inside an entry
  // use the "yaml: unmarshal errors:" form with the offending line, and the last case shows a long
  // scalar cut short in the message.
  const Case cases[] = {
      {"- a\n- b\n", "auth config must be a YAML mapping"},
      {"just text\n", "auth config must be a YAML mapping"},
      {"hosts: word\n", "auth config key \"hosts\" must be a mapping"},
      {"RepoToAuth: [a]\n", "auth config key \"RepoToAuth\" must be a mapping"},
      {"other: 1\nOther: 2\n", "auth config contains duplicate top-level key \"Other\""},
      {"hosts:\n  h: abc\n", "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `abc` into config.HostAuth"},
      {"hosts:\n  h: [1]\n", "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into config.HostAuth"},
      {"hosts:\n  h:\n    token: {a: b}\n",
       "yaml: unmarshal errors:\n  line 3: cannot unmarshal !!map into string"},
      {"hosts:\n  h:\n    token: a\n    token: b\n",
       "yaml: unmarshal errors:\n  line 4: mapping key \"token\" already defined at line 3"},
      {"repoToAuth:\n  o/r: a-long-scalar-value\n",
       "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!str `a-long-...` into config.RepoAuth"},
      {"activeAccounts:\n  h: [u]\n", "yaml: unmarshal errors:\n  line 2: cannot unmarshal !!seq into string"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeError(c.content), c.want) << c.content;
}

TEST(AuthFileReader, BrokenYAMLIsReadLineByLine) {
  // The tab before "platform" makes the YAML parser fail, which forces the line-wise fallback.
  // "gitlab.example.com:8443:" splits at its first colon into a key with a value, so it opens no
  // entry and its token is dropped. Values keep a trailing " # note" and lose their quotes.
  // "TOKEN" matches here regardless of case. Blank lines, comment lines and the unknown "ignored"
  // section are skipped.
  const std::string broken =
      "activeAccounts:\n"
      "    github.com: alice\n"
      "hosts:\n"
      "    gitlab.example.com:8443:\n"
      "        token: lost\n"
      "    github.com:\n"
      "        user: \"alice\"\n"
      "        token: ghp_abc # note\n"
      "        \tplatform: github\n"
      "    \n"
      "    # a comment\n"
      "    gitea.io:\n"
      "        TOKEN: 'tea'\n"
      "ignored:\n"
      "    key: value\n"
      "repoToAuth:\n"
      "    owner/repo:\n"
      "        host: github.com\n"
      "        AuthType: kov-file\n";
  // Confirms that the text really fails a normal parse, so the checks below exercise the fallback
  // and not the ordinary path.
  ASSERT_FALSE(yaml::Parse(broken).ok());
  auto d = decode(broken);
  EXPECT_TRUE(d.repaired);
  ASSERT_TRUE(d.data.Hosts);
  EXPECT_EQ(*d.data.Hosts, (HostAuthMap{{"github.com", {"ghp_abc # note", "alice", "", "", "github"}},
                                         {"gitea.io", {"tea", "", "", "", ""}}}));
  EXPECT_EQ(*d.data.RepoToAuth, (RepoAuthMap{{"owner/repo", {"github.com", "", "kov-file"}}}));
  EXPECT_EQ(*d.data.ActiveAccounts, (ActiveAccountMap{{"github.com", "alice"}}));

  // Nothing to take over: the parser's own error.
  std::string err = decodeError("key: [unclosed\n\tother\n");
  // When the fallback recovers nothing, the result is the parser's own error, which begins with
  // "yaml: line ".
  EXPECT_EQ(err.rfind("yaml: line ", 0), 0u) << err;
}

TEST(AuthFileReader, SplitKeyValue) {
  using T = std::tuple<std::string, std::string, bool>;
  // The tuple holds key, value, and whether a non-empty value was found. An empty quoted value
  // counts as none. Quotes stay on a key. The split is at the first colon, so "host:8080:" gives
  // key "host" and value "8080:".
  EXPECT_EQ(splitYAMLKeyValue("key: value"), (T{"key", "value", true}));
  EXPECT_EQ(splitYAMLKeyValue("key:"), (T{"key", "", false}));
  EXPECT_EQ(splitYAMLKeyValue("key: ''"), (T{"key", "", false}));
  EXPECT_EQ(splitYAMLKeyValue("\"quoted key\": \"v'\""), (T{"\"quoted key\"", "v", true}));
  EXPECT_EQ(splitYAMLKeyValue("host:8080:"), (T{"host", "8080:", true}));
  EXPECT_EQ(splitYAMLKeyValue("no colon here"), (T{"no colon here", "", false}));
}

// Exercises the writer's quoting and ordering. The values "yes" and "123" must be quoted to stay
// strings. Empty platforms are left out of the output. The written order puts git2 before git10,
// so digit runs in host keys are compared by value.
authFileData sample() {
  authFileData d;
  d.Hosts = HostAuthMap{
      {"github.com", {"ghp_1", "alice", "", "", "github"}},
      {"bob@github.com", {"ghp_2", "bob", "https", "kov-file", ""}},
      {"git10.example.com", {"t", "", "", "", "gitlab"}},
      {"git2.example.com", {"yes", "123", "", "", ""}},
  };
  d.RepoToAuth = RepoAuthMap{{"o/r", {"github.com", "bob", "kov-file"}}};
  d.ActiveAccounts = ActiveAccountMap{{"github.com", "bob"}};
  return d;
}

TEST(AuthFileWriter, BothForms) {
  const std::string hosts =
      "    bob@github.com:\n"
      "        token: ghp_2\n"
      "        user: bob\n"
      "        protocol: https\n"
      "        source: kov-file\n"
      "    git2.example.com:\n"
      "        token: \"yes\"\n"
      "        user: \"123\"\n"
      "        protocol: \"\"\n"
      "        source: \"\"\n"
      "    git10.example.com:\n"
      "        token: t\n"
      "        user: \"\"\n"
      "        protocol: \"\"\n"
      "        source: \"\"\n"
      "        platform: gitlab\n"
      "    github.com:\n"
      "        token: ghp_1\n"
      "        user: alice\n"
      "        protocol: \"\"\n"
      "        source: \"\"\n"
      "        platform: github\n";
  const std::string pins =
      "    o/r:\n"
      "        host: github.com\n"
      "        user: bob\n"
      "        authType: kov-file\n";
  // The ordinary form writes lower-case section names in alphabetical order. The repair form
  // writes camel-case names in the order hosts, repoToAuth, activeAccounts. Both forms write every
  // host field except an empty platform.
  EXPECT_EQ(marshalAuthFileOrdinary(sample()),
            "activeaccounts:\n    github.com: bob\nhosts:\n" + hosts + "repotoauth:\n" + pins);
  EXPECT_EQ(marshalAuthFileRepairForm(sample()),
            "hosts:\n" + hosts + "repoToAuth:\n" + pins + "activeAccounts:\n    github.com: bob\n");

  // With nothing to write, the ordinary form still emits "hosts: {}". In the repair form, empty
  // pin and active sections are left out and only the empty hosts section remains.
  EXPECT_EQ(marshalAuthFileOrdinary(authFileData{}), "hosts: {}\n");
  authFileData empties{HostAuthMap{}, RepoAuthMap{}, ActiveAccountMap{}};
  EXPECT_EQ(marshalAuthFileRepairForm(empties), "hosts: {}\n");

  // What is written reads back as it was, in either form.
  for (const auto& text : {marshalAuthFileOrdinary(sample()), marshalAuthFileRepairForm(sample())}) {
    auto d = decode(text);
    EXPECT_FALSE(d.repaired);
    EXPECT_EQ(d.data, sample());
  }
}

TEST(AuthFileWriter, AwkwardTextsSurviveTheRoundTrip) {
  authFileData d;
  // The values include a colon, a hash, both quote kinds, a backslash, a leading blank, "~" and
  // "null", a tab and non-ASCII text. Written unquoted, any of these would read back differently
  // or as null.
  d.Hosts = HostAuthMap{{"h", {"tok: #x 'q\" \\", " lead", "~", "null", ""}}, {"@odd", {"a\tb", "ü", "", "", ""}}};
  d.RepoToAuth = RepoAuthMap{};
  d.ActiveAccounts = ActiveAccountMap{};
  auto back = decode(marshalAuthFileRepairForm(d));
  EXPECT_EQ(*back.data.Hosts, *d.Hosts);
}

// What the writer writes the reader returns unchanged, whatever the keys
// and values hold: bytes that are not UTF-8, line separators of every
// kind, keys past the reader's limit for a simple key.
TEST(AuthFileReader, WrittenFilesReadBackEqual) {
  const std::string latin1 = "j\xF6rg";           // "jörg" in Latin-1
  const std::string lineSep = "a\xE2\x80\xA8" "b";  // U+2028
  const std::string nextLine = "a\xC2\x85" "b";     // U+0085
  struct Case {
    std::string name, key, user, pinKey;
  };
  // Each case puts the same awkward text into a host key, a user value, a pin key and an
  // active-account value at once.
  const Case cases[] = {
      {"Latin-1 user", latin1 + "@git.example.com", latin1, "acme/" + latin1},
      {"line separator", lineSep + "@git.example.com", lineSep, "acme/" + lineSep},
      {"next line", nextLine + "@h", nextLine, "acme/" + nextLine},
      {"line feed", "x\ny@h", "x\ny", "acme/x\ny"},
      {"long key", std::string(300, 'u') + "@git.example.com", std::string(300, 'u'), "acme/" + std::string(2000, 'r')},
      {"long Latin-1 key", std::string(900, '\xE9') + "@h", std::string(900, '\xE9'), std::string(2000, '\xE9')},
      {"quotes and colons", "'a': \"b\"@h", "'a': \"b\"", "o/r: #x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    authFileData data;
    // emplace makes every section present, so the equality below compares all three sections and
    // not just hosts.
    data.Hosts.emplace();
    (*data.Hosts)[c.key] = HostAuth{"token-" + c.user, c.user, "", "", "github"};
    (*data.Hosts)["git.example.com"] = HostAuth{"plain-token", "alice", "", "", ""};
    data.RepoToAuth.emplace();
    (*data.RepoToAuth)[c.pinKey] = RepoAuth{"git.example.com", c.user, "kov-file"};
    data.ActiveAccounts.emplace();
    (*data.ActiveAccounts)["git.example.com"] = c.user;
    for (const auto& text : {marshalAuthFileOrdinary(data), marshalAuthFileRepairForm(data)}) {
      auto back = unmarshalAuthFileDataWithRepairInfo(text);
      ASSERT_TRUE(back.ok()) << back.err().what() << "\n" << text;
      // The reader's lenient flag must stay false for text the writers produced.
      EXPECT_FALSE(back->lenient) << text;
      EXPECT_EQ(back->data, data) << text;
    }
  }
}

// A large mapping loads in time proportional to its size, and a repeated
// key is still reported against its first occurrence.
TEST(AuthFileReader, DuplicateKeysFoundInOnePass) {
  std::string text = "hosts:\n  h:\n    token: t\n";
  // Adds 100000 extra keys to one entry, 100001 in all, so any check whose cost grows faster than
  // the entry's size would exceed the CPU-time budget.
  for (int i = 0; i < 100000; i++) text += "    k" + std::to_string(i) + ": v\n";
  auto start = testing::ThreadCPUTime();
  auto d = unmarshalAuthFileDataWithRepairInfo(text);
  EXPECT_LT(testing::ThreadCPUTime() - start, testing::kHostileFileBudget);
  ASSERT_TRUE(d.ok()) << d.err().what();
  EXPECT_EQ((*d->data.Hosts)["h"].Token, "t");

  EXPECT_EQ(decodeError("hosts:\n  h:\n    token: a\n    user: u\n    token: b\n    user: v\n    token: c\n"),
            "yaml: unmarshal errors:\n"
            "  line 5: mapping key \"token\" already defined at line 3\n"
            "  line 7: mapping key \"token\" already defined at line 3\n"
            "  line 6: mapping key \"user\" already defined at line 4");
}

}  // namespace
}  // namespace kov::authstore
