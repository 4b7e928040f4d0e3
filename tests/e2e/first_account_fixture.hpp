#pragma once
// A host of a fake GitHub that keeps three accounts, with or without an
// active one recorded, in the storage a test names (plaintext, the SSH-key
// file or the system keychain), and the four places that name the account
// the commands act as: `auth accounts`, `auth status`, the token of
// `pr list` and git's helper. The end-to-end tests and the tests against a
// real Secret Service share it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "authstore/auth_store.hpp"
#include "e2e/forge_fixture.hpp"
#include "support/ssh_keys.hpp"

namespace kov::testing {

// One store: its hosts section (HOST stands for the fake's host), the
// active account it records ("" for none), the account every place must
// name, and a further account whose logout must leave that one active.
struct FirstAccountShape {
  std::string name;  // a test name's part
  std::string hosts;
  std::string recorded;
  std::string used;
  std::string other;
};

// A shape in a test's parameters: its name.
inline void PrintTo(const FirstAccountShape& shape, std::ostream* os) { *os << shape.name; }

inline std::vector<FirstAccountShape> FirstAccountShapes() {
  return {
      // The host's own entry comes first.
      {"BareEntryNoneActive",
       "  HOST: {token: ghp_alice_tok, user: alice, platform: github}\n"
       "  carol@HOST: {token: ghp_carol_tok, user: carol, platform: github}\n"
       "  bob@HOST: {token: ghp_bob_tok, user: bob, platform: github}\n",
       "", "alice", "carol"},
      // What a logout of the active bare entry left behind: the further
      // accounts by key, whatever the file's order.
      {"FurtherAccountsOnlyNoneActive",
       "  carol@HOST: {token: ghp_carol_tok, user: carol, platform: github}\n"
       "  bob@HOST: {token: ghp_bob_tok, user: bob, platform: github}\n"
       "  alice@HOST: {token: ghp_alice_tok, user: alice, platform: github}\n",
       "", "alice", "bob"},
      // A recorded active account stays exactly as it is.
      {"OneActive",
       "  HOST: {token: ghp_alice_tok, user: alice, platform: github}\n"
       "  carol@HOST: {token: ghp_carol_tok, user: carol, platform: github}\n"
       "  bob@HOST: {token: ghp_bob_tok, user: bob, platform: github}\n",
       "bob", "bob", "carol"},
  };
}

class FirstAccountE2E : public ForgeE2E {
 protected:
  using Shape = FirstAccountShape;

  // Writes the shape's store, moves it into storage and checks the four
  // places before and after a logout of another account; that logout
  // records the account they name as active.
  void checkEveryPlaceNamesOneAccount(const std::string& storage, const Shape& shape) {
    FakeGitHub gh;
    useGitHub(gh);
    for (const char* user : {"alice", "bob", "carol"}) {
      gh.addUser({.login = user});
      gh.addToken(std::string("ghp_") + user + "_tok", user);
    }
    std::string hosts = shape.hosts;
    for (auto at = hosts.find("HOST"); at != std::string::npos; at = hosts.find("HOST", at)) {
      hosts.replace(at, 4, host());
    }
    std::string file = "hosts:\n" + hosts;
    if (!shape.recorded.empty()) file += "activeaccounts:\n  " + host() + ": " + shape.recorded + "\n";
    env.writeFile("data/auth.yml", file, 0600);
    ASSERT_NO_FATAL_FAILURE(moveInto(storage));
    const authstore::ActiveAccountMap recorded =
        shape.recorded.empty() ? authstore::ActiveAccountMap{} : authstore::ActiveAccountMap{{host(), shape.recorded}};
    ASSERT_EQ(recordedActive(), recorded);

    expectNamedEverywhere(gh, shape.used);
    EXPECT_EQ(recordedActive(), recorded);  // reading records nothing

    auto out = kov({"auth", "logout", "--host", host(), "--account", shape.other, "--yes"});
    ASSERT_EQ(out.exitCode, 0) << out.err;
    EXPECT_EQ(out.out, "✓ Logged out " + shape.other + " from " + host() + "\n");
    EXPECT_EQ(recordedActive(), (authstore::ActiveAccountMap{{host(), shape.used}}));
    expectNamedEverywhere(gh, shape.used);
  }

 private:
  void moveInto(const std::string& storage) {
    if (storage == "plaintext") return;
    if (storage == "ssh-key") {
      if (!std::filesystem::exists(env.home() + "/.ssh/id_rsa")) {
        ASSERT_FALSE(GenerateSSHKey(env.home() + "/.ssh/id_rsa").empty());
      }
      auto setup = kov({"auth", "storage", "setup"}, "\n");  // Enter takes ~/.ssh/id_rsa
      ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
    } else {
      auto setup = kov({"auth", "storage", "setup"}, "y\n");
      ASSERT_EQ(setup.exitCode, 0) << setup.err << setup.out;
      ASSERT_TRUE(has(setup.out, "✓ System keychain storage has been configured")) << setup.out;
    }
    ASSERT_FALSE(std::filesystem::exists(env.dataDir() + "/auth.yml"));
  }

  static authstore::ActiveAccountMap recordedActive() {
    auto store = authstore::LoadAuth();
    return store ? *(*store)->data().ActiveAccounts : authstore::ActiveAccountMap{{"", "unreadable"}};
  }

  // `auth accounts` stars user alone, `auth status` marks user alone
  // active, `pr list` sends user's token and git's helper answers with it.
  void expectNamedEverywhere(FakeGitHub& gh, const std::string& user) {
    auto listed = kov({"auth", "accounts", "--host", host()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_TRUE(has(listed.out, "    ★ " + user + " (active)\n")) << listed.out;
    EXPECT_EQ(count(listed.out, "(active)"), 1u) << listed.out;

    auto status = kov({"auth", "status"});
    ASSERT_EQ(status.exitCode, 0) << status.err;
    EXPECT_TRUE(has(status.out, " as " + user + ")\n  Status: ✓ Authenticated\n  Active Account: yes\n")) << status.out;
    EXPECT_EQ(count(status.out, "Active Account: yes"), 1u) << status.out;

    const auto from = gh.requests().size();
    auto listing = kov({"pr", "list"});
    ASSERT_EQ(listing.exitCode, 0) << listing.err;
    ASSERT_GT(gh.requests().size(), from);
    for (auto i = from; i < gh.requests().size(); ++i) {
      EXPECT_EQ(gh.requests()[i].header("Authorization"), "Bearer ghp_" + user + "_tok") << gh.requests()[i].path;
    }

    auto helper = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\n\n");
    EXPECT_EQ(helper.exitCode, 0) << helper.err;
    EXPECT_EQ(helper.out, "username=" + user + "\npassword=ghp_" + user + "_tok\n");
  }

  static std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }
};

}  // namespace kov::testing
