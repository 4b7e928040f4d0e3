// The guided login with a user name and password on Gitea and Forgejo:
// the password is checked and exchanged for an access token at the host's
// configured API address (where every later request goes), and only the
// token is stored.
#include <gtest/gtest.h>

#include "core/base64.hpp"
#include "core/fs.hpp"
#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using Kind = FakeGitea::Kind;

class ForgePasswordLogin : public ForgeE2E, public ::testing::WithParamInterface<Kind> {
 protected:
  ForgePasswordLogin() : gt(GetParam()) {}
  void SetUp() override {
    useGitea(gt);
    gt.addPassword("alice", "s3cret-pw");
  }
  std::string kindName() const { return GetParam() == Kind::Forgejo ? "forgejo" : "gitea"; }
  // platform, host, method, user, password, save?
  std::string answers(const std::string& password) const {
    return kindName() + "\n" + host() + "\nusername/password\nalice\n" + password + "\ny\n";
  }
  Words lines() const {
    Words out;
    for (const auto& r : gt.requests()) out.push_back(r.method + " " + r.path);
    return out;
  }

  FakeGitea gt;
};

INSTANTIATE_TEST_SUITE_P(Kinds, ForgePasswordLogin, ::testing::Values(Kind::Gitea, Kind::Forgejo),
                         [](const auto& info) { return info.param == Kind::Gitea ? "Gitea" : "Forgejo"; });

TEST_P(ForgePasswordLogin, TheTokenIsMadeAtTheConfiguredAPIAndStored) {
  auto r = kov({"auth", "login"}, answers("s3cret-pw"));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_TRUE(has(r.out, "✓ Password validated successfully")) << r.out;
  EXPECT_TRUE(has(r.out, "✓ Access token created successfully")) << r.out;
  EXPECT_EQ(lines(), (Words{"GET /user", "POST /users/alice/tokens"}));
  const auto reqs = gt.requests();
  for (const auto& req : reqs) EXPECT_EQ(req.header("Authorization"), "Basic " + core::Base64Encode("alice:s3cret-pw"));

  auto made = gt.createdTokens();
  ASSERT_EQ(made.size(), 1u);
  const std::string token = made.begin()->first;
  EXPECT_EQ(made.begin()->second, "alice");
  std::string stored = *core::ReadFile(env.dataDir() + "/auth.yml");
  EXPECT_TRUE(has(stored, token)) << stored;
  EXPECT_FALSE(has(stored, "s3cret-pw")) << stored;
  EXPECT_FALSE(has(r.out + r.err, "s3cret-pw"));

  // The stored token is what git's helper answers and what commands send.
  auto helper = kov({"auth", "git-credential", "get"}, "protocol=https\nhost=" + host() + "\n\n");
  EXPECT_TRUE(has(helper.out, "username=alice\npassword=" + token + "\n")) << helper.out << helper.err;
  auto list = kov({"repo", "view"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(gt.requests().back().header("Authorization"), "token " + token);
}

TEST_P(ForgePasswordLogin, AWrongPasswordMakesNoToken) {
  auto r = kov({"auth", "login"}, answers("wrong-pw"));
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(has(errorText(r.err), "invalid username or password")) << r.err;
  EXPECT_EQ(lines(), Words{"GET /user"});
  EXPECT_TRUE(gt.createdTokens().empty());
  EXPECT_FALSE(has(r.out + r.err, "wrong-pw"));
}

}  // namespace
}  // namespace kov::testing
