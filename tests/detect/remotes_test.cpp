#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "core/strings.hpp"
#include "core/writer.hpp"
#include "detect/detect.hpp"
#include "logger/logger.hpp"
#include "support/fake_tool.hpp"
#include "support/repo_dir.hpp"
#include "support/run.hpp"
#include "support/temp_env.hpp"

namespace kov::detect {
namespace {

using testing::TempEnv;

struct URLCase {
  std::string url, host, owner, repo;  // host empty: the URL is not understood
};

TEST(ParseRemoteURL, EveryForm) {
  const URLCase cases[] = {
      {"https://github.com/owner/repo.git", "github.com", "owner", "repo"},
      {"https://user:secret@Git.Example.com:8443/owner/repo.git", "Git.Example.com:8443", "owner", "repo"},
      {"http://gitea.local/owner/repo", "gitea.local", "owner", "repo"},
      {"https://gitlab.com/group/subgroup/project.git", "gitlab.com", "group/subgroup", "project"},
      {"git@github.com:owner/repo.git", "github.com", "owner", "repo"},
      {"git@gitlab.com:group/sub/deeper/project", "gitlab.com", "group/sub/deeper", "project"},
      {"git@host.example:2222/owner/repo.git", "host.example", "2222/owner", "repo"},
      // The port of an ssh:// URL is the SSH server's, not the platform's.
      {"ssh://git@host.example:2222/owner/repo.git", "host.example", "owner", "repo"},
      {"ssh://git@[::1]:2222/owner/repo.git", "[::1]", "owner", "repo"},
      {"ssh://host.example/owner/repo", "host.example", "owner", "repo"},
      {"git://example.org/owner/repo.git", "example.org", "owner", "repo"},
      {"https://github.com/owner/repo.git/", "github.com", "owner", "repo.git"},
      {"https://github.com/owner/repo.github.io", "github.com", "owner", "repo.github.io"},
      {"https://github.com/onlyone", "", "", ""},
      {"git@github.com", "", "", ""},
      {"/srv/git/owner/repo.git", "", "", ""},
      {"../sibling", "", "", ""},
      {"file:///srv/git/owner/repo.git", "", "", ""},
      {"alice@host.example:owner/repo.git", "", "", ""},
      {"https://bad host/owner/repo", "", "", ""},
      {"HTTPS://github.com/owner/repo", "", "", ""},  // the prefixes are compared as written
  };
  for (const auto& c : cases) {
    auto info = ParseRemoteURL(c.url);
    if (c.host.empty()) {
      ASSERT_FALSE(info) << c.url;
      EXPECT_EQ(info.err().what(), "failed to parse remote URL: " + RedactRemoteURL(c.url));
      continue;
    }
    ASSERT_TRUE(info) << c.url << ": " << info.err().what();
    EXPECT_EQ(info->Host, c.host) << c.url;
    EXPECT_EQ(info->Owner, c.owner) << c.url;
    EXPECT_EQ(info->Repo, c.repo) << c.url;
    EXPECT_EQ(info->URL, c.url);
    EXPECT_EQ(info->Platform, "");
    // Only an ssh:// URL with a port keeps the host with it aside.
    bool sshPort = c.url.starts_with("ssh://") && core::Contains(c.url, ":2222");
    EXPECT_EQ(info->SSHHostPort, sshPort ? c.host + ":2222" : "") << c.url;
  }
}

TEST(RedactRemoteURL, DropsUserAndPassword) {
  EXPECT_EQ(RedactRemoteURL("https://user:secret@host/o/r"), "https://host/o/r");
  EXPECT_EQ(RedactRemoteURL("https://oauth2:glpat-x@host:8443"), "https://host:8443");
  EXPECT_EQ(RedactRemoteURL("https://us er:pa ss@bad host/o/r"), "https://bad host/o/r");
  EXPECT_EQ(RedactRemoteURL("https://host/o/r@x"), "https://host/o/r@x");
  EXPECT_EQ(RedactRemoteURL("git@github.com:o/r"), "git@github.com:o/r");
}

using testing::RepoDir;

const RemoteInfo* find(const std::vector<RemoteInfo>& remotes, const std::string& name) {
  auto it = std::find_if(remotes.begin(), remotes.end(), [&](const RemoteInfo& r) { return r.Name == name; });
  return it == remotes.end() ? nullptr : &*it;
}

TEST(ParseRemotes, ListsEveryUnderstoodRemote) {
  TempEnv env;
  RepoDir repo(env);
  repo.git({"remote", "add", "origin", "https://github.com/owner/repo.git"});
  repo.git({"remote", "set-url", "--push", "origin", "git@github.com:pushowner/pushrepo.git"});
  repo.git({"remote", "add", "upstream", "git://example.org/up/stream.git"});
  repo.git({"remote", "add", "local", "/srv/git/owner/repo.git"});
  repo.git({"remote", "add", "short", "https://github.com/onlyone"});
  repo.git({"remote", "add", "lab", "ssh://git@gitlab.example:2222/group/sub/project.git"});

  auto remotes = ParseRemotesWithTimeout(core::Second * 10);
  ASSERT_TRUE(remotes) << remotes.err().what();
  ASSERT_EQ(remotes->size(), 3u);
  auto origin = find(*remotes, "origin");
  ASSERT_TRUE(origin);
  // git lists the push URL second; it wins.
  EXPECT_EQ(*origin, (RemoteInfo{"origin", "github.com", "pushowner", "pushrepo", "git@github.com:pushowner/pushrepo.git", ""}));
  ASSERT_TRUE(find(*remotes, "upstream"));
  EXPECT_EQ(find(*remotes, "upstream")->Host, "example.org");
  ASSERT_TRUE(find(*remotes, "lab"));
  EXPECT_EQ(find(*remotes, "lab")->Owner, "group/sub");

  // Through the replaceable default.
  auto again = ParseRemotes();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), 3u);
}

TEST(ParseRemotes, NoRemotesOutsideARepositoryAndTimeOut) {
  TempEnv env;
  {
    RepoDir repo(env);
    auto none = ParseRemotesWithTimeout(core::Second * 10);
    ASSERT_TRUE(none) << none.err().what();
    EXPECT_TRUE(none->empty());
  }
  char buf[4096];
  std::string old = ::getcwd(buf, sizeof buf) ? buf : "/";
  ASSERT_EQ(::chdir(env.home().c_str()), 0);
  env.set("GIT_CEILING_DIRECTORIES", env.root());
  auto outside = ParseRemotesWithTimeout(core::Second * 10);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.err().what(), "failed to get git remotes: exit status 128");
  auto cur = DetectCurrentRepository();
  ASSERT_FALSE(cur);
  EXPECT_EQ(cur.err().what(), "failed to get git remotes: exit status 128");

  // A git that hangs is killed at the deadline.
  testing::FakeTool git(env, "git");
  git.sleep(std::chrono::seconds(20));
  auto start = std::chrono::steady_clock::now();
  auto late = ParseRemotesWithTimeout(core::Millisecond * 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.err().what(), "git remote command timed out after 200ms");
  ASSERT_EQ(git.calls().size(), 1u);
  EXPECT_EQ(git.calls()[0].args, (std::vector<std::string>{"-c", "safe.directory=" + env.home(), "remote", "-v"}));
  (void)::chdir(old.c_str());
}

TEST(ParseRemotes, NeverLogsURLCredentials) {
  TempEnv env;
  RepoDir repo(env);
  repo.git({"remote", "add", "origin", "https://alice:hunter2@git.example.com/owner/repo.git"});
  repo.git({"remote", "add", "bad", "https://bob:swordfish@git.example.com/single"});
  auto sink = std::make_shared<core::StringWriter>();
  logger::SetOutput(sink);
  logger::SetLevel(logger::LevelDebug);
  auto remotes = ParseRemotesWithTimeout(core::Second * 10);
  logger::SetOutput(nullptr);
  logger::SetLevel(logger::LevelInfo);
  ASSERT_TRUE(remotes) << remotes.err().what();
  ASSERT_EQ(remotes->size(), 1u);
  // The record keeps the URL as git lists it; only the logs drop the secret.
  EXPECT_EQ((*remotes)[0].URL, "https://alice:hunter2@git.example.com/owner/repo.git");
  std::string log = sink->str();
  EXPECT_NE(log.find("Parsed remote"), std::string::npos);
  EXPECT_NE(log.find("Failed to parse remote URL"), std::string::npos);
  EXPECT_NE(log.find("https://git.example.com/single"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
  EXPECT_EQ(log.find("swordfish"), std::string::npos) << log;
  EXPECT_EQ(log.find("bob"), std::string::npos) << log;
}

TEST(DetectCurrentRepository, OriginOnly) {
  struct Case {
    std::string origin;  // empty: no origin
    std::string owner, repo, authType, err;
  };
  const Case cases[] = {
      {"https://github.com/owner/repo.git", "owner", "repo", "unknown", ""},
      {"git@gitlab.com:group/sub/project.git", "group/sub", "project", "unknown", ""},
      {"ssh://git@host:2222/owner/repo", "owner", "repo", "unknown", ""},
      {"https://github.com/octocat/Hello-World.git", "octocat", "Hello-World", "gh-auth", ""},
      {"git@github.com:octocat/Spoon-Knife.git", "octocat", "Spoon-Knife", "kov-file", ""},
      {"https://github.com/Octocat/hello-world", "Octocat", "hello-world", "unknown", ""},
      {"git://example.org/owner/repo.git", "", "", "", "failed to detect repository from git remotes"},
      {"", "", "", "", "failed to detect repository from git remotes"},
  };
  for (const auto& c : cases) {
    TempEnv env;
    RepoDir repo(env);
    repo.git({"remote", "add", "upstream", "https://github.com/up/stream.git"});
    if (!c.origin.empty()) repo.git({"remote", "add", "origin", c.origin});
    auto cur = DetectCurrentRepository();
    if (!c.err.empty()) {
      ASSERT_FALSE(cur) << c.origin;
      EXPECT_EQ(cur.err().what(), c.err);
      continue;
    }
    ASSERT_TRUE(cur) << c.origin << ": " << cur.err().what();
    EXPECT_EQ(cur->Owner, c.owner) << c.origin;
    EXPECT_EQ(cur->Repo, c.repo) << c.origin;
    EXPECT_EQ(cur->AuthType, c.authType) << c.origin;
  }
}

TEST(ParseRemotes, AKeptListingIsReadOnceAndShared) {
  TempEnv env;
  testing::FakeTool git(env, "git");
  git.on({"-c"}, "origin\thttps://github.com/owner/repo.git (fetch)\n"
                 "origin\thttps://github.com/owner/repo.git (push)\n"
                 "lab\tgit@gitlab.com:group/proj.git (push)\n");
  struct Turn {
    bool keep;
    std::size_t runs;  // git runs for the readings below
  };
  for (const Turn& t : {Turn{true, 1}, Turn{false, 3}}) {
    SCOPED_TRACE(t.keep ? "kept" : "read afresh");
    KeepRemoteListing(t.keep);
    auto before = git.calls().size();
    auto remotes = ParseRemotesWithTimeout(core::Second * 10);
    auto cur = DetectCurrentRepository();
    auto again = ParseRemotes();
    ASSERT_TRUE(remotes) << remotes.err().what();
    ASSERT_TRUE(cur) << cur.err().what();
    ASSERT_TRUE(again) << again.err().what();
    EXPECT_EQ(remotes->size(), 2u);
    EXPECT_EQ(*again, *remotes);
    EXPECT_EQ(cur->Owner, "owner");
    EXPECT_EQ(cur->Repo, "repo");
    EXPECT_EQ(git.calls().size() - before, t.runs);
  }

  // A failure is kept too, with the words of each reader.
  testing::FakeTool failing(env, "git");
  failing.otherwise("", 128, "fatal: not a git repository\n");
  auto before = failing.calls().size();  // the two share their record
  KeepRemoteListing(true);
  EXPECT_EQ(ParseRemotesWithTimeout(core::Second * 10).err().what(), "failed to get git remotes: exit status 128");
  EXPECT_EQ(DetectCurrentRepository().err().what(), "failed to get git remotes: exit status 128");
  EXPECT_EQ(failing.calls().size() - before, 1u);
  KeepRemoteListing(false);
}

}  // namespace
}  // namespace kov::detect
