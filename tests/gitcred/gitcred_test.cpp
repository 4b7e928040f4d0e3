#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/fs.hpp"
#include "gitcred/gitcred.hpp"
#include "logger/logger.hpp"
#include "process/process.hpp"
#include "support/temp_env.hpp"
#include "tools/tools.hpp"

namespace kov::gitcred {
namespace {

using testing::ReadFileOrEmpty;
using testing::TempEnv;

// --- the text exchanged with git ---

TEST(Credential, MaskedText) {
  struct Case {
    std::string user, password, text;
  };
  const std::vector<Case> cases = {
      {"", "", "****"},
      {"alice", "12345678", "alice:****"},
      // Short secrets show nothing of themselves.
      {"alice", "ghp_12345678", "alice:****"},
      {"", std::string(23, 'x'), "****"},
      // Long ones their first and last four bytes at most.
      {"", "abcd" + std::string(16, 'x') + "wxyz", "abcd****wxyz"},
      {"bob", "ghp_0123456789abcdefghijklmnopqrstuvwxyz", "bob:ghp_****wxyz"},
  };
  for (const auto& c : cases) EXPECT_EQ((Credential{c.user, c.password}.String()), c.text) << c.password;
}

TEST(CredentialInput, Lines) {
  EXPECT_EQ(*BuildCredentialInput("example.com", "", "", ""), "protocol=https\nhost=example.com\n\n");
  EXPECT_EQ(*BuildCredentialInput("example.com:8443", "http", "alice", "p=w"),
            "protocol=http\nhost=example.com:8443\nusername=alice\npassword=p=w\n\n");
}

TEST(CredentialInput, RefusesLineBreaksAndNUL) {
  struct Case {
    std::string host, protocol, user, password, attribute;
  };
  const std::string nul("a\0b", 3);
  const std::vector<Case> cases = {
      {"example.com\nhost=evil.example", "", "", "", "host"},
      {"example.com", "https\r", "", "", "protocol"},
      {"example.com", "", "alice\npassword=x", "", "username"},
      {"example.com", "", "alice", "secret\r\nusername=mallory", "password"},
      {"example.com", "", "alice", nul, "password"},
      {"example.com", "", nul, "", "username"},
  };
  for (const auto& c : cases) {
    auto in = BuildCredentialInput(c.host, c.protocol, c.user, c.password);
    ASSERT_FALSE(in) << *in;
    EXPECT_EQ(in.err().what(),
              "invalid " + c.attribute + " for git credential: it must not contain a line break or NUL");
    EXPECT_EQ(in.err().what().find("secret"), std::string::npos);
  }
}

TEST(CredentialOutput, Parsing) {
  struct Case {
    std::string output;
    std::optional<Credential> cred;  // none: "no password/token found in git credentials"
  };
  const std::vector<Case> cases = {
      {"protocol=https\nhost=example.com\nusername=alice\npassword=s3cret\n", Credential{"alice", "s3cret"}},
      {"password=a=b=c\n", Credential{"", "a=b=c"}},
      {" username = bob \r\npassword= tok \r\n", Credential{"bob", "tok"}},
      {"password=first\nnot a pair\nquit=1\npassword=second", Credential{"", "second"}},
      {"username=alice\npassword=\n", std::nullopt},
      {"", std::nullopt},
      // A line over 64 KiB ends the reading.
      {"username=x" + std::string(70000, 'x') + "\npassword=late\n", std::nullopt},
      {"password=early\nusername=" + std::string(70000, 'x') + "\npassword=late\n", Credential{"", "early"}},
  };
  for (const auto& c : cases) {
    auto cred = ParseCredentialOutput(c.output);
    if (c.cred) {
      ASSERT_TRUE(cred) << cred.err().what();
      EXPECT_EQ(*cred, *c.cred);
    } else {
      ASSERT_FALSE(cred);
      EXPECT_EQ(cred.err().what(), "no password/token found in git credentials");
    }
  }
}

// --- a real git with a helper script ---

class GitCredential : public ::testing::Test {
 protected:
  // A helper that records what git asks and answers from answer.
  std::string helper(const std::string& answer, const std::string& extra = "") {
    return env.writeScript("helper", "#!/bin/sh\n"
                                      "[ \"$1\" = get ] || exit 0\n"
                                      "cat > '" + env.root() + "/asked'\n"
                                      "printf '%s %s %s\\n' \"$GIT_TERMINAL_PROMPT\" \"$GCM_INTERACTIVE\" "
                                      "\"$GIT_ASKPASS\" > '" + env.root() + "/env'\n" +
                                      extra + "printf '" + answer + "'\n");
  }
  void useHelper(const std::string& value) {
    env.writeFile(env.gitConfig(), "[credential]\n\thelper = " + value + "\n");
  }
  std::string asked() { return ReadFileOrEmpty(env.root() + "/asked"); }

  TempEnv env;
};

TEST_F(GitCredential, FillAnswersFromTheHelper) {
  useHelper(helper("username=alice\\npassword=s3cret=x\\nquit=0\\n"));
  auto cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com", "", "");
  ASSERT_TRUE(cred) << cred.err().what();
  EXPECT_EQ(*cred, (Credential{"alice", "s3cret=x"}));
  // The empty protocol is sent as https; no username or password lines.
  EXPECT_EQ(asked(), "protocol=https\nhost=example.com\n");
  EXPECT_EQ(ReadFileOrEmpty(env.root() + "/env"), "0 never true\n");

  cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com:8443", "http", "bob");
  ASSERT_TRUE(cred) << cred.err().what();
  EXPECT_EQ(asked(), "protocol=http\nhost=example.com:8443\nusername=bob\n");
}

TEST_F(GitCredential, FillFailures) {
  // Nothing stored: git's prompt is answered empty (GIT_ASKPASS=true), so
  // git answers with an empty password.
  useHelper(helper(""));
  auto cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com", "https", "");
  ASSERT_FALSE(cred);
  EXPECT_EQ(cred.err().what(), "no password/token found in git credentials");
  EXPECT_EQ(asked(), "protocol=https\nhost=example.com\n");

  // Git failing carries its standard error.
  env.writeFile(env.gitConfig(), "[credential\n");
  cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com", "https", "alice");
  ASSERT_FALSE(cred);
  std::string text = cred.err().what();
  EXPECT_EQ(text.rfind("git credential fill failed: exit status 128 (stderr: fatal: bad config line 1", 0), 0u)
      << text;

  cred = Fill(core::Context::Background(), "example.com\nhost=evil.example", "https", "");
  ASSERT_FALSE(cred);
  EXPECT_EQ(cred.err().what(), "invalid host for git credential: it must not contain a line break or NUL");
}

TEST_F(GitCredential, FillTimeOutLeavesGitRunning) {
  // The helper answers only once the test releases it (or after a minute,
  // so that nothing is left running should the test fail).
  std::string done = env.root() + "/done", release = env.root() + "/release";
  useHelper(helper("username=alice\\npassword=late\\n",
                   "i=0; while [ ! -e '" + release + "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\n"
                   "touch '" + done + "'\n"));
  auto cred = Fill(core::Context::Background().WithTimeout(core::Millisecond * 200), "example.com", "https", "");
  ASSERT_FALSE(cred);
  EXPECT_EQ(cred.err().what(), "git credential fill timed out");
  // The deadline ended the wait while the helper was still waiting.
  EXPECT_FALSE(core::FileExists(done));
  ASSERT_FALSE(core::WriteFileAtomic(release, "", 0600));
  // The helper was not stopped: it finishes by itself.
  for (int i = 0; i < 500 && !core::FileExists(done); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(core::FileExists(done));
}

TEST_F(GitCredential, ApproveStoresWhatFillThenReturns) {
  std::string store = env.root() + "/store";
  useHelper("store --file " + store);
  ASSERT_FALSE(Approve(core::Context::Background(), "example.com", "", "alice", "tok-123"));
  EXPECT_EQ(ReadFileOrEmpty(store), "https://alice:tok-123@example.com\n");
  auto cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com", "https", "");
  ASSERT_TRUE(cred) << cred.err().what();
  EXPECT_EQ(*cred, (Credential{"alice", "tok-123"}));
}

TEST_F(GitCredential, ApproveRefusesBeforeRunningGit) {
  std::string store = env.root() + "/store";
  useHelper("store --file " + store);
  int runs = 0;
  process::Runner counting = [&](const core::Context& ctx, const process::Command& cmd) {
    ++runs;
    return process::RunCommand(ctx, cmd);
  };
  auto err = Approve(core::Context::Background(), "example.com", "https", "alice", "", counting);
  EXPECT_EQ(err.what(), "password/token is required");
  err = Approve(core::Context::Background(), "example.com", "https", "alice", "tok\nhost=evil.example", counting);
  EXPECT_EQ(err.what(), "invalid password for git credential: it must not contain a line break or NUL");
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(core::FileExists(store));
  // The same runner does see a valid approval's git run.
  ASSERT_FALSE(Approve(core::Context::Background(), "example.com", "https", "alice", "tok-ok", counting));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(core::FileExists(store));
}

TEST_F(GitCredential, ApproveFailureCarriesGitsMessage) {
  // A configuration git cannot read.
  env.writeFile(env.gitConfig(), "[credential\n");
  auto err = Approve(core::Context::Background(), "example.com", "https", "alice", "tok");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.what().rfind("git credential approve failed: exit status 128 (stderr: ", 0), 0u) << err.what();
  EXPECT_NE(err.what().find("bad config"), std::string::npos) << err.what();
}

TEST_F(GitCredential, NoSecretInTheLog) {
  auto log = std::make_shared<core::StringWriter>();
  logger::SetOutput(log);
  logger::SetLevel(logger::LevelDebug);
  useHelper(helper("username=alice\\npassword=very-secret-token\\n"));
  auto cred = Fill(core::Context::Background().WithTimeout(core::Second * 10), "example.com", "https", "alice");
  logger::SetOutput(nullptr);
  logger::SetLevel(logger::LevelInfo);
  ASSERT_TRUE(cred) << cred.err().what();
  EXPECT_NE(log->str().find("Git credential fill command succeeded"), std::string::npos) << log->str();
  EXPECT_EQ(log->str().find("very-secret"), std::string::npos) << log->str();
}

// --- credential user names in git's configuration ---

std::string gitConfigGet(const std::vector<std::string>& args) {
  auto out = tools::RunGit(core::Context::Background(), args);
  return out.ok() ? out.Stdout : "<" + out.Err.what() + ">";
}

TEST(Username, GlobalAndLocalWrites) {
  TempEnv env;
  ASSERT_FALSE(ConfigureGlobalUsername("example.com:8443", "alice"));
  EXPECT_EQ(gitConfigGet({"config", "--global", "--get", "credential.https://example.com:8443.username"}), "alice\n");

  std::string repo = env.root() + "/repo";
  std::filesystem::create_directories(repo);
  auto saved = std::filesystem::current_path();
  std::filesystem::current_path(repo);
  auto outside = ConfigureLocalUsername("example.com", "bob");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside.what().rfind("git config username failed: exit status 128 (stderr: ", 0), 0u) << outside.what();

  ASSERT_TRUE(tools::RunGit(core::Context::Background(), {"init", "-q", "."}).ok());
  ASSERT_FALSE(ConfigureLocalUsername("example.com", "bob"));
  EXPECT_EQ(gitConfigGet({"config", "--local", "--get", "credential.https://example.com.username"}), "bob\n");
  std::filesystem::current_path(saved);

  for (auto [host, user] : {std::pair{"", "alice"}, std::pair{"example.com", ""}}) {
    EXPECT_EQ(ConfigureGlobalUsername(host, user).what(), "host and username are required");
    EXPECT_EQ(ConfigureLocalUsername(host, user).what(), "host and username are required");
  }
}

}  // namespace
}  // namespace kov::gitcred
