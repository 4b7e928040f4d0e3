#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "authstore/auth_config.hpp"

namespace kov::authstore {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

TEST(AuthConfig, NewStoreIsEmptyPlaintext) {
  auto c = NewAuthConfig();
  EXPECT_EQ(c->GetStorageType(), StorageTypePlaintext);
  EXPECT_TRUE(c->ListHosts().empty());
  EXPECT_TRUE(c->ListRepoToAuth().empty());
  EXPECT_FALSE(c->GetToken("github.com").found);
  EXPECT_FALSE(c->GetActiveAccount("github.com").found);
}

TEST(AuthConfig, SetTokenChoosesKeysAndActiveAccount) {
  auto c = NewAuthConfig();
  c->SetToken("github.com", "tok-a", "alice", "github");
  c->SetToken("github.com", "tok-b", "bob", "github");
  auto hosts = c->ListHosts();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts["github.com"].User, "alice");
  EXPECT_EQ(hosts["bob@github.com"].Token, "tok-b");
  EXPECT_EQ(c->GetActiveAccount("github.com").value, "bob");

  // Storing alice again replaces the bare entry whole and makes her active.
  hosts["github.com"].Protocol = "changed in the copy only";
  EXPECT_EQ(c->ListHosts()["github.com"].Protocol, "");
  c->SetToken("github.com", "tok-a2", "alice", "");
  EXPECT_EQ(c->ListHosts()["github.com"], (HostAuth{"tok-a2", "alice", "", "", ""}));
  EXPECT_EQ(c->GetActiveAccount("github.com").value, "alice");

  // An empty user replaces the bare entry and leaves the active account.
  c->SetToken("github.com", "anon", "", "github");
  EXPECT_EQ(c->ListHosts()["github.com"], (HostAuth{"anon", "", "", "", "github"}));
  EXPECT_EQ(c->GetActiveAccount("github.com").value, "alice");

  // A bare entry without a user is simply taken over by a named user.
  c->SetToken("github.com", "tok-c", "carol", "");
  EXPECT_EQ(c->ListHosts()["github.com"].User, "carol");
  EXPECT_FALSE(c->ListHosts().contains("carol@github.com"));
}

TEST(AuthConfig, GetTokenForUserOrder) {
  auto c = NewAuthConfig();
  c->SetToken("h.io", "bare", "alice", "");
  c->SetToken("h.io", "bob-key", "bob", "");
  EXPECT_EQ(c->GetTokenForUser("h.io", "bob").value, "bob-key");
  EXPECT_EQ(c->GetTokenForUser("h.io", "alice").value, "bare");
  EXPECT_EQ(c->GetTokenForUser("h.io", "").value, "bare");
  EXPECT_FALSE(c->GetTokenForUser("h.io", "carol").found);

  // An entry under some other user key owned by carol is found last.
  auto c2 = NewAuthConfig();
  c2->SetToken("h.io", "x", "alice", "");
  c2->SetToken("h.io", "carol-elsewhere", "zed", "");  // zed@h.io
  c2->SetToken("h.io", "carol-own", "carol", "");      // carol@h.io
  EXPECT_EQ(c2->GetTokenForUser("h.io", "carol").value, "carol-own");

  // A found entry with an empty token is still found.
  auto c4 = NewAuthConfig();
  c4->SetToken("e.io", "", "u", "");
  EXPECT_TRUE(c4->GetToken("e.io").found);
  EXPECT_EQ(c4->GetToken("e.io").value, "");
  EXPECT_TRUE(c4->GetTokenForUser("e.io", "u").found);
}

TEST(AuthConfig, LongerHostNamesAreNotAccountsOfShorterOnes) {
  auto c = NewAuthConfig();
  c->SetToken("example.com", "t1", "alice", "gitea");
  c->SetToken("git.example.com", "t2", "bob", "gitlab");
  c->SetToken("git.example.com", "t3", "carol", "gitlab");  // carol@git.example.com
  c->SetRepoAuth("o/r1", {"example.com", "alice", "kov-file"});
  c->SetRepoAuth("o/r2", {"git.example.com", "bob", "kov-file"});

  EXPECT_THAT(c->ListUsersForHost("example.com"), ElementsAre("alice"));
  EXPECT_EQ(c->GetPlatformForHost("example.com").value, "gitea");
  EXPECT_FALSE(c->GetTokenForUser("example.com", "carol").found);
  EXPECT_FALSE(isUserKeyOf("carol@git.example.com", "example.com"));
  EXPECT_TRUE(isUserKeyOf("carol@git.example.com", "git.example.com"));
  // Several at signs: the key counts for each host its suffix spells.
  EXPECT_TRUE(isUserKeyOf("a@b@h.io", "h.io"));
  EXPECT_TRUE(isUserKeyOf("a@b@h.io", "b@h.io"));

  c->RemoveHost("example.com");
  EXPECT_THAT(c->ListUsersForHost("git.example.com"), ElementsAre("bob", "carol"));
  EXPECT_FALSE(c->GetRepoAuth("o/r1"));
  EXPECT_TRUE(c->GetRepoAuth("o/r2"));
  EXPECT_FALSE(c->GetActiveAccount("example.com").found);
  c->RemoveHost("nothing.here");

  c->RemoveHost("git.example.com");
  EXPECT_TRUE(c->ListHosts().empty());
  EXPECT_TRUE(c->ListRepoToAuth().empty());
}

TEST(AuthConfig, PlatformAndUsersOfHost) {
  auto c = NewAuthConfig();
  EXPECT_FALSE(c->GetPlatformForHost("h").found);
  c->SetToken("h", "t", "alice", "");
  c->SetToken("h", "t", "bob", "gitlab");
  EXPECT_EQ(c->GetPlatformForHost("h").value, "gitlab");  // from bob@h
  c->SetToken("h", "t", "alice", "gitea");
  EXPECT_EQ(c->GetPlatformForHost("h").value, "gitea");  // the bare entry first

  // Each user once, the bare entry's user first.
  c->SetToken("h", "t", "", "");  // bare entry loses its user
  c->SetToken("h", "t", "bob", "");
  EXPECT_THAT(c->ListUsersForHost("h"), ElementsAre("bob"));
  auto c2 = NewAuthConfig();
  c2->SetToken("h", "t", "zed", "");
  c2->SetToken("h", "t", "amy", "");
  c2->SetToken("h", "t", "bob", "");
  EXPECT_THAT(c2->ListUsersForHost("h"), ElementsAre("zed", "amy", "bob"));
}

TEST(AuthConfig, ActiveAccountsAndPins) {
  auto c = NewAuthConfig();
  c->SetToken("h", "t", "alice", "");
  c->SetToken("other", "t", "bob", "");
  EXPECT_EQ(c->SetActiveAccount("h", "").what(), "user is required");
  EXPECT_EQ(c->SetActiveAccount("h", "bob").what(), "account \"bob\" is not configured for h");
  EXPECT_EQ(c->GetActiveAccount("h").value, "alice");
  c->SetToken("h", "t", "carol", "");
  EXPECT_FALSE(c->SetActiveAccount("h", "alice"));
  EXPECT_EQ(c->GetActiveAccount("h").value, "alice");
  EXPECT_FALSE(c->SetActiveAccount("h", "carol"));
  EXPECT_EQ(c->GetActiveAccount("h").value, "carol");

  c->SetRepoAuth("o/r", {"h", "alice", "kov-file"});
  c->SetRepoAuth("o/r", {"h", "carol", "gh-auth"});
  EXPECT_EQ(*c->GetRepoAuth("o/r"), (RepoAuth{"h", "carol", "gh-auth"}));
  auto pins = c->ListRepoToAuth();
  pins["x/y"] = {};
  EXPECT_EQ(c->ListRepoToAuth().size(), 1u);
}

// Removing one named account of a host keeps the host's other entries,
// keys included, whichever of them holds the bare host; the active account
// and the pins follow: when the active account goes, the first account left
// (the bare host's entry, then the further accounts by key) takes its place.
TEST(AuthConfig, RemoveAccountTakesOnlyThatAccount) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, HostAuth>> entries;
    std::string active;  // "" for none
    std::string remove;
    bool removed;
    std::vector<std::string> keysLeft;
    std::string activeLeft;  // "" for none
  };
  const HostAuth alice{"t-a", "alice", "", "", "github"};
  const HostAuth bob{"t-b", "bob", "", "", "github"};
  const HostAuth carol{"t-c", "carol", "", "", "github"};
  const Case cases[] = {
      {"a further account, not active", {{"h.io", alice}, {"bob@h.io", bob}}, "alice", "bob", true, {"h.io"}, "alice"},
      {"a further account, active", {{"h.io", alice}, {"bob@h.io", bob}}, "bob", "bob", true, {"h.io"}, "alice"},
      {"the bare entry's account", {{"h.io", bob}, {"alice@h.io", alice}}, "bob", "bob", true, {"alice@h.io"}, "alice"},
      {"active, two left", {{"h.io", bob}, {"alice@h.io", alice}, {"carol@h.io", carol}}, "bob", "bob", true,
       {"alice@h.io", "carol@h.io"}, "alice"},
      // The bare host's entry comes first, whatever the keys' order.
      {"active, the bare entry left", {{"h.io", carol}, {"alice@h.io", alice}, {"bob@h.io", bob}}, "bob", "bob",
       true, {"alice@h.io", "h.io"}, "carol"},
      {"active, two further accounts left", {{"h.io", bob}, {"carol@h.io", carol}, {"alice@h.io", alice}}, "bob",
       "bob", true, {"alice@h.io", "carol@h.io"}, "alice"},
      {"not active, two left", {{"h.io", bob}, {"alice@h.io", alice}, {"carol@h.io", carol}}, "carol", "bob", true,
       {"alice@h.io", "carol@h.io"}, "carol"},
      {"the only account", {{"h.io", bob}}, "bob", "bob", true, {}, ""},
      {"a name not stored", {{"h.io", alice}, {"bob@h.io", bob}}, "alice", "carol", false, {"bob@h.io", "h.io"},
       "alice"},
      {"no name", {{"h.io", alice}}, "alice", "", false, {"h.io"}, "alice"},
      // Another host's account of the same name stays.
      {"same name elsewhere", {{"h.io", alice}, {"bob@h.io", bob}, {"git.h.io", bob}}, "alice", "bob", true,
       {"git.h.io", "h.io"}, "alice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = NewAuthConfig();
    for (const auto& [key, a] : c.entries) {
      store->SetToken(key == "h.io" || key.ends_with("@h.io") ? "h.io" : key, a.Token, a.User, a.Platform);
    }
    // SetToken chose the keys the case lists.
    std::vector<std::string> keys;
    for (const auto& [key, a] : store->ListHosts()) keys.push_back(key);
    std::vector<std::string> want;
    for (const auto& [key, a] : c.entries) want.push_back(key);
    std::sort(want.begin(), want.end());
    ASSERT_EQ(keys, want);
    if (!c.active.empty()) ASSERT_FALSE(store->SetActiveAccount("h.io", c.active));
    store->SetRepoAuth("o/bobs", {"h.io", "bob", "kov-file"});
    store->SetRepoAuth("o/alices", {"h.io", "alice", "kov-file"});
    store->SetRepoAuth("o/elsewhere", {"git.h.io", "bob", "kov-file"});
    const auto before = store->ListHosts();

    EXPECT_EQ(store->RemoveAccount("h.io", c.remove), c.removed);
    keys.clear();
    for (const auto& [key, a] : store->ListHosts()) {
      keys.push_back(key);
      EXPECT_EQ(a, before.at(key)) << key;  // what stays is untouched
    }
    EXPECT_EQ(keys, c.keysLeft);
    auto active = store->GetActiveAccount("h.io");
    EXPECT_EQ(active.found ? active.value : "", c.activeLeft);
    EXPECT_EQ(store->GetRepoAuth("o/bobs").has_value(), !(c.removed && c.remove == "bob"));
    EXPECT_TRUE(store->GetRepoAuth("o/alices"));
    EXPECT_TRUE(store->GetRepoAuth("o/elsewhere"));
  }
}

// Once the bare entry is gone, a further account keeps its own key: a new
// login of that user replaces its token there, and a new user takes the
// bare host.
TEST(AuthConfig, SetTokenKeepsAnAccountUnderItsOwnKey) {
  auto c = NewAuthConfig();
  c->SetToken("h.io", "t-b", "bob", "");
  c->SetToken("h.io", "t-a", "alice", "");  // alice@h.io
  ASSERT_TRUE(c->RemoveAccount("h.io", "bob"));
  c->SetToken("h.io", "t-a2", "alice", "");
  auto hosts = c->ListHosts();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts["alice@h.io"].Token, "t-a2");
  EXPECT_EQ(c->GetTokenForUser("h.io", "alice").value, "t-a2");
  c->SetToken("h.io", "t-c", "carol", "");
  EXPECT_EQ(c->ListHosts()["h.io"].User, "carol");
  EXPECT_EQ(c->GetTokenForUser("h.io", "alice").value, "t-a2");
}

// A host as DNS reads it finds the spelling the store keeps it under; the
// port still counts, and a host the store holds as given stays as given.
TEST(AuthConfig, StoredHostForReadsNamesAsDNSDoes) {
  auto c = NewAuthConfig();
  c->SetToken("github.com", "t", "alice", "github");
  c->SetToken("github.com", "t", "bob", "github");
  c->SetToken("Git.Corp.Example:8443", "t", "carol", "gitlab");
  const std::pair<std::string, std::string> cases[] = {
      {"github.com", "github.com"},
      {"GitHub.COM", "github.com"},
      {"github.com.", "github.com"},
      {"GITHUB.com.", "github.com"},
      {"git.corp.example:8443", "Git.Corp.Example:8443"},
      {"Git.Corp.Example:8443", "Git.Corp.Example:8443"},
      {"git.corp.example", "git.corp.example"},
      {"github.com:8443", "github.com:8443"},
      {"github.com.evil.example", "github.com.evil.example"},
  };
  for (const auto& [given, want] : cases) EXPECT_EQ(c->StoredHostFor(given), want) << given;
}

TEST(AuthConfig, QueriesAndUpdatesFromManyThreads) {
  auto c = NewAuthConfig();
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; i++) {
    ts.emplace_back([c, i] {
      for (int k = 0; k < 200; k++) {
        std::string host = "h" + std::to_string(i) + ".io";
        c->SetToken(host, "t" + std::to_string(k), "u" + std::to_string(k % 3), "");
        (void)c->GetTokenForUser(host, "u1");
        (void)c->ListUsersForHost(host);
        (void)c->ListHosts();
      }
    });
  }
  for (auto& t : ts) t.join();
  for (int i = 0; i < 8; i++) {
    EXPECT_THAT(c->ListUsersForHost("h" + std::to_string(i) + ".io"), UnorderedElementsAre("u0", "u1", "u2"));
  }
}

}  // namespace
}  // namespace kov::authstore
