// Detection in real git working copies: remotes of every form, the global
// flags, the configuration's default remote, the built-in repository table
// and the probe of an unknown host.
#include <gtest/gtest.h>

#include "app_support.hpp"

namespace kov::app {
namespace {

struct Flags {
  std::string remote, repo, host, platform;
};

struct Want {
  std::string platform, host, owner, repo, detectedRepo;
  bool connected;
  std::vector<std::string> probes = {};
  std::string error = {};
};

struct Case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> remotes;
  Flags flags;
  Want want;
  std::string defaultRemote = {};
  std::string probeAnswer = "unknown";
};

class Detection : public AppTest {
 protected:
  // Each case gets a fresh TempEnv. With gitRepo, a working copy is created and remotes are added
  // in the listed order, which matters because several cases expect the first remote to be chosen.
  // Without gitRepo, the process moves to the temporary home so no working copy surrounds it.
  void run(const Case& c, bool gitRepo = true) {
    SCOPED_TRACE(c.name);
    testing::TempEnv caseEnv;
    std::optional<RepoDir> dir;
    if (gitRepo) {
      dir.emplace(caseEnv);
      for (const auto& [name, url] : c.remotes) dir->remote(name, url);
    } else {
      ASSERT_EQ(::chdir(caseEnv.home().c_str()), 0);
    }
    // Empty strings stand for flags not given; the session is filled before build so the built app
    // sees these flags.
    session->Remote = c.flags.remote;
    session->Repo = c.flags.repo;
    session->Host = c.flags.host;
    session->Platform = c.flags.platform;
    // A token plus a matching login entry is the credential the fixture accepts, so connection
    // outcomes depend on detection alone.
    env.set("KOV_TOKEN", "kov-token");
    logins = {{"kov-token", "me"}};
    // probes, created and probeAnswer live on the fixture and are shared across loop iterations,
    // so they are reset here to hold only this case's traffic.
    probes.clear();
    created.clear();
    probeAnswer = c.probeAnswer;
    // Only Defaults.Remote differs from the stock configuration, and it is empty unless a case
    // names one.
    auto cfg = config::DefaultConfig();
    cfg.Defaults.Remote = c.defaultRemote;
    auto a = build(cfg);
    auto err = a->DetectPlatform();
    // An empty want.error means the returned error's message must be empty, i.e. detection
    // reported no failure.
    EXPECT_EQ(err.what(), c.want.error);
    EXPECT_EQ(a->GetPlatform().str(), c.want.platform);
    EXPECT_EQ(a->GetHost(), c.want.host);
    EXPECT_EQ(a->GetOwnerRepo().first, c.want.owner);
    EXPECT_EQ(a->GetOwnerRepo().second, c.want.repo);
    EXPECT_EQ(a->GetDetectedRepo(), c.want.detectedRepo);
    // "connected" is judged only by whether an adapter was attached.
    EXPECT_EQ(a->GetAdapter() != nullptr, c.want.connected);
    EXPECT_EQ(probes, c.want.probes);
    // A connected case must have created exactly one adapter, for the same host and platform that
    // detection reports.
    if (c.want.connected) {
      ASSERT_EQ(created.size(), 1u);
      EXPECT_EQ(created[0].host, c.want.host);
      EXPECT_EQ(created[0].platform, c.want.platform);
    }
    // Moves out of caseEnv's home before caseEnv goes out of scope at the end of run.
    if (!gitRepo) {
      (void)::chdir("/");
    }
  }
};

// Both %s take the host, e.g. Sprintf(kNotAuthenticated, "git.corp", "git.corp").
const std::string kNotAuthenticated =
    "not authenticated with %s. Use 'kov auth login --host %s' or ensure your git credentials are set up";

TEST_F(Detection, FromRemotes) {
  const Case cases[] = {
      {"https origin", {{"origin", "https://github.com/owner/repo.git"}}, {},
       {"github", "github.com", "owner", "repo", "owner/repo", true}},
      {"scp-like ssh with subgroups", {{"origin", "git@gitlab.com:group/sub/proj.git"}}, {},
       {"gitlab", "gitlab.com", "group/sub", "proj", "group/sub/proj", true}},
      {"ssh URL with a port: the host without the SSH port is probed",
       {{"origin", "ssh://git@git.corp:2222/team/tool.git"}},
       {},
       {"gitea", "git.corp", "team", "tool", "team/tool", true, {"git.corp 5s"}},
       "",
       "gitea"},
      {"a probe that finds nothing leaves the platform unknown",
       {{"origin", "https://git.corp/team/tool"}},
       {},
       {"unknown", "git.corp", "team", "tool", "team/tool", false, {"git.corp 5s"},
        core::Sprintf(kNotAuthenticated, "git.corp", "git.corp")}},
      {"--remote chooses", {{"origin", "https://github.com/o/r"}, {"upstream", "https://gitlab.com/up/stream"}},
       {.remote = "upstream"}, {"gitlab", "gitlab.com", "up", "stream", "up/stream", true}},
      {"--remote naming nothing falls back to the first",
       {{"upstream", "https://gitlab.com/up/stream"}, {"zeta", "https://github.com/z/z"}},
       {.remote = "nope"}, {"gitlab", "gitlab.com", "up", "stream", "up/stream", true}},
      {"no origin: the first", {{"fork", "https://github.com/me/fork"}, {"main", "https://gitlab.com/g/p"}}, {},
       {"github", "github.com", "me", "fork", "me/fork", true}},
      {"the configuration's default remote",
       {{"origin", "https://github.com/o/r"}, {"mine", "https://gitlab.com/m/y"}},
       {},
       {"gitlab", "gitlab.com", "m", "y", "m/y", true},
       "mine"},
      {"--repo with a trailing slash", {{"origin", "https://github.com/o/r"}}, {.repo = "other/name/"},
       {"github", "github.com", "other", "name", "other/name", true}},
      {"--repo of three parts changes nothing",
       {{"origin", "https://github.com/o/r"}, {"upstream", "https://github.com/u/s"}},
       {.remote = "upstream", .repo = "a/b/c"},
       {"github", "github.com", "o", "r", "o/r", true}},
      {"--repo of one name changes nothing", {{"origin", "https://github.com/o/r"}}, {.repo = "single"},
       {"github", "github.com", "o", "r", "o/r", true}},
      {"--platform keeps the remote's host", {{"origin", "https://github.com/o/r"}}, {.platform = "gitlab"},
       {"gitlab", "github.com", "o", "r", "o/r", true}},
      {"--platform with --host", {{"origin", "https://github.com/o/r"}},
       {.host = "https://GHE.corp/", .platform = "github"}, {"github", "GHE.corp", "o", "r", "o/r", true}},
      {"--host routed by its name", {{"origin", "https://github.com/o/r"}}, {.host = "gitlab.example.com"},
       {"gitlab", "gitlab.example.com", "o", "r", "o/r", true}},
      {"--host no rule knows: unknown, no probe",
       {{"origin", "https://github.com/o/r"}},
       {.host = "custom.example"},
       {"unknown", "custom.example", "o", "r", "o/r", false, {},
        core::Sprintf(kNotAuthenticated, "custom.example", "custom.example")}},
      {"a remote URL that is not understood is skipped",
       {{"origin", "/srv/git/o/r.git"}, {"web", "https://gitlab.com/g/p"}},
       {},
       {"gitlab", "gitlab.com", "g", "p", "g/p", true}},
  };
  // run is called in a loop, so one fixture serves every case; this is why run resets its recorded
  // state.
  for (const auto& c : cases) run(c);
}

// The unrecognised mirror host is still probed ("mirror.example 5s"); with probe answer "github",
// the table's github.com replaces it as host.
TEST_F(Detection, TheBuiltInRepositoryTableGivesTheHost) {
  // octocat/Hello-World is kept for github.com: without --host its host
  // wins over the remote's.
  run({"table row",
       {{"origin", "https://mirror.example/octocat/Hello-World.git"}},
       {},
       {"github", "github.com", "octocat", "Hello-World", "octocat/Hello-World", true, {"mirror.example 5s"}},
       "",
       "github"});
  // With --platform given, no probe is expected and the remote's mirror.example stays the host,
  // even though the table knows the repository.
  run({"table row with --platform",
       {{"origin", "https://mirror.example/octocat/Hello-World.git"}},
       {.platform = "github"},
       {"github", "mirror.example", "octocat", "Hello-World", "octocat/Hello-World", true}});
}

// Without remotes, owner and repo stay empty unless --repo gives exactly two parts. Platform names
// must match in lower case, and a bare --platform maps to its public host, e.g. bitbucket to
// bitbucket.org.
TEST_F(Detection, WithoutRemotes) {
  const Case cases[] = {
      {"--platform alone: the public host", {}, {.platform = "github"},
       {"github", "github.com", "", "", "", true}},
      {"--platform bitbucket alone", {}, {.platform = "bitbucket"},
       {"bitbucket", "bitbucket.org", "", "", "", true}},
      {"--platform not in lower case", {}, {.platform = "GitHub"}, {"", "", "", "", "", false}},
      {"nothing given", {}, {}, {"", "", "", "", "", false}},
      {"--host routed", {}, {.host = "gitlab.example.com"},
       {"gitlab", "gitlab.example.com", "", "", "", true}},
      {"--host no rule knows", {}, {.host = "custom.example"},
       {"unknown", "custom.example", "", "", "", false, {},
        core::Sprintf(kNotAuthenticated, "custom.example", "custom.example")}},
      {"--host and --platform", {}, {.host = "git.corp", .platform = "forgejo"},
       {"forgejo", "git.corp", "", "", "", true}},
      {"--repo with --host", {}, {.repo = "team/tool", .host = "gitlab.example.com"},
       {"gitlab", "gitlab.example.com", "team", "tool", "team/tool", true}},
      {"--repo of one name changes nothing", {}, {.repo = "single", .host = "gitlab.example.com"},
       {"gitlab", "gitlab.example.com", "", "", "", true}},
  };
  // cases[0] is "--platform alone" and cases[7] is "--repo with --host". Both are repeated outside
  // a working copy and must give the same results there.
  for (const auto& c : cases) run(c);
  // Outside any working copy as well.
  run(cases[0], false);
  run(cases[7], false);
  // These messages must appear in the log once the runs above have finished, including those made
  // outside a working copy.
  EXPECT_TRUE(logHas("Failed to parse git remotes"));
  EXPECT_TRUE(logHas("Failed to detect current repository"));
}

// An app that already holds an adapter is left untouched by DetectPlatform: no error, no host
// taken from --platform, and nothing logged.
TEST_F(Detection, ConnectedAppIsLeftAlone) {
  auto a = build();
  a->SetAdapter(std::make_shared<testing::MockPlatform>());
  session->Platform = "github";
  ASSERT_FALSE(a->DetectPlatform());
  EXPECT_EQ(a->GetHost(), "");
  EXPECT_TRUE(log->str().empty());
}

// resolveExplicitPlatform maps a host and/or platform without any git state. A host alone is
// routed by its name (gitlab.corp to gitlab), a platform alone gets its public host (forgejo to
// codeberg.org), an unrouted host needs a platform, and platform names are case-sensitive.
TEST(ExplicitPlatform, Table) {
  struct Case {
    std::string host, platform, wantHost, wantPlatform, err;
  };
  const Case cases[] = {
      {"", "", "", "", "host or platform is required"},
      {"gitlab.corp", "", "gitlab.corp", "gitlab", ""},
      {"custom.example", "", "", "", "platform is required for custom host custom.example"},
      {"custom.example", "gitea", "custom.example", "gitea", ""},
      {"", "github", "github.com", "github", ""},
      {"", "gitlab", "gitlab.com", "gitlab", ""},
      {"", "gitea", "gitea.com", "gitea", ""},
      {"", "forgejo", "codeberg.org", "forgejo", ""},
      {"", "bitbucket", "bitbucket.org", "bitbucket", ""},
      {"", "GitHub", "", "", "unsupported platform: GitHub"},
  };
  testing::TempEnv env;
  for (const auto& c : cases) {
    auto got = resolveExplicitPlatform(c.host, models::PlatformType(c.platform));
    // For error rows only the message is compared; the resolved value is not inspected.
    if (!c.err.empty()) {
      EXPECT_EQ(got.err().what(), c.err);
      continue;
    }
    // On an unexpected failure, the error text is printed and the row stops before its fields are
    // read.
    ASSERT_TRUE(got) << got.err().what();
    EXPECT_EQ(got->host, c.wantHost);
    EXPECT_EQ(got->platform.str(), c.wantPlatform);
  }
}

}  // namespace
}  // namespace kov::app
