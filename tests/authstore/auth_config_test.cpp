#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
