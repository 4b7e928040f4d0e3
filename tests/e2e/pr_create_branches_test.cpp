// `pr create` with a title only, run as a user runs it on each forge: the
// head is the branch checked out in the working copy and the base is the
// repository's default branch as the platform reports it (here "trunk", not
// "main"); both are in the creation request. A detached HEAD is refused
// before anything is sent.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

class PRCreateBranches : public ForgeE2E, public ::testing::WithParamInterface<const char*> {
 protected:
  // Points the working copy at the forge of the parameter, whose repository's
  // default branch is trunk and which has a branch topic.
  void SetUp() override {
    std::string forge = GetParam();
    if (forge == "github") {
      useGitHub(gh);
      gh.addRepository({.owner = "o", .name = "r", .defaultBranch = "trunk"});
      gh.addBranch("o", "r", "topic");
      gh.addToken("ghp_branches", "octocat");
      alwaysSet("GITHUB_TOKEN=ghp_branches");
      requests = [this] { return gh.requests(); };
      created = {"POST /repos/o/r/pulls", "head", "base"};
      readRepo = "GET /repos/o/r";
    } else if (forge == "gitlab") {
      useGitLab(gl);
      gl.addProject(GLProject{.path = "group/proj", .defaultBranch = "trunk"});
      gl.addToken("glpat-branches", "root");
      storeAccount("root", "glpat-branches", "gitlab");
      requests = [this] { return gl.requests(); };
      created = {"POST /projects/group/proj/merge_requests", "source_branch", "target_branch"};
      readRepo = "GET /projects/group/proj";
    } else if (forge == "gitea") {
      gt.addRepo("alice", "repo", {.defaultBranch = "trunk"});
      useGitea(gt);
      gt.addBranch("alice", "repo", "topic");
      gt.addToken("tok-alice", "alice");
      alwaysSet("KOV_TOKEN=tok-alice");
      requests = [this] { return gt.requests(); };
      created = {"POST /repos/alice/repo/pulls", "head", "base"};
      readRepo = "GET /repos/alice/repo";
    } else {
      useBitbucket(bb);
      bb.addRepo("bob", "repo", {.mainBranch = "trunk"});
      bb.addBranch("bob", "repo", "topic");
      bb.addToken("bbtok", "bob");
      alwaysSet("BITBUCKET_TOKEN=bbtok");
      requests = [this] { return bb.requests(); };
      created = {"POST /repositories/bob/repo/pullrequests/", "source", "destination"};
      readRepo = "GET /repositories/bob/repo";
    }
  }

  // The branch names of a creation request's body.
  std::pair<std::string, std::string> branchesOf(const json& body) const {
    auto name = [&](const std::string& key) -> std::string {
      const json& v = body.at(key);
      return v.is_string() ? v.get<std::string>() : v.at("branch").at("name").get<std::string>();
    };
    return {name(created.headKey), name(created.baseKey)};
  }

  void gitHere(Words args) {
    args.insert(args.begin(), {"-C", repoDir(), "-c", "user.name=T", "-c", "user.email=t@example.com"});
    (void)Git(std::move(args));
  }

  struct Creation {
    std::string request, headKey, baseKey;
  };
  std::function<std::vector<RecordedRequest>()> requests;
  Creation created;
  std::string readRepo;

  FakeGitHub gh;
  FakeGitLab gl;
  FakeGitea gt;
  FakeBitbucket bb;
};

TEST_P(PRCreateBranches, ATitleAloneSendsTheCurrentBranchIntoTheDefaultBranch) {
  gitHere({"checkout", "-q", "-b", "topic"});

  auto r = kov({"pr", "create", "-t", "From my branch"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "✓ Pull request created: ")) << r.out;

  auto sent = requests();
  std::vector<RecordedRequest> creations;
  bool readBefore = false;
  for (const auto& q : sent) {
    std::string line = q.method + " " + q.path;
    if (line == readRepo && creations.empty()) readBefore = true;
    if (line == created.request) creations.push_back(q);
  }
  EXPECT_TRUE(readBefore) << "the default branch is read before the creation";
  ASSERT_EQ(creations.size(), 1u);
  auto [head, base] = branchesOf(creations[0].json());
  EXPECT_EQ(head, "topic");
  EXPECT_EQ(base, "trunk");
}

TEST_P(PRCreateBranches, ADetachedHeadWithoutHeadIsRefusedBeforeAnythingIsSent) {
  gitHere({"commit", "-q", "--allow-empty", "-m", "one"});
  gitHere({"checkout", "-q", "--detach"});

  auto r = kov({"pr", "create", "-t", "Nowhere", "-B", "trunk"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(has(errorText(r.err), "HEAD is detached: name the source branch with --head")) << r.err;
  EXPECT_TRUE(requests().empty());

  // Naming the head is enough.
  auto named = kov({"pr", "create", "-t", "Named", "-H", "topic"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  std::size_t creations = 0;
  for (const auto& q : requests()) {
    if (q.method + " " + q.path != created.request) continue;
    ++creations;
    EXPECT_EQ(branchesOf(q.json()), (std::pair<std::string, std::string>{"topic", "trunk"}));
  }
  EXPECT_EQ(creations, 1u);
}

INSTANTIATE_TEST_SUITE_P(Forges, PRCreateBranches, ::testing::Values("github", "gitlab", "gitea", "bitbucket"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kov::testing
