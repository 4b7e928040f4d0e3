// Hybrid mode run as a user runs it: with a gh installed (a fake that
// records its command lines and environment and answers like gh's --json
// output), the pr and issue reads and creations on GitHub are served by gh,
// pointed at the host with GH_HOST and the token in its environment; when gh
// fails a read, the fake REST server answers and nothing of gh's failure is
// shown.
#include <nlohmann/json.hpp>

#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using nlohmann::json;

// The table row that starts with the number, its cells without the padding.
std::vector<std::string> row(const std::string& table, const std::string& number) {
  std::size_t pos = 0;
  while (pos < table.size()) {
    auto end = table.find('\n', pos);
    std::string line = table.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (line.rfind(number + "\t", 0) == 0) {
      std::vector<std::string> cells;
      std::size_t start = 0;
      while (start <= line.size()) {
        auto tab = line.find('\t', start);
        std::string cell = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        while (!cell.empty() && cell.back() == ' ') cell.pop_back();
        cells.push_back(cell);
        if (tab == std::string::npos) break;
        start = tab + 1;
      }
      while (!cells.empty() && cells.back().empty()) cells.pop_back();
      return cells;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return {};
}

constexpr const char* kPRFields = "number,title,state,author,createdAt,updatedAt,headRefName,baseRefName,url";
constexpr const char* kIssueFields = "number,title,state,author,createdAt,updatedAt,url";

class HybridMode : public ForgeE2E {
 protected:
  void SetUp() override {
    useGitHub(api);
    api.addToken("ghp_hybrid", "octocat");
    api.addPull("o", "r", {.title = "From the API", .head = "api-branch"});
    api.addIssue("o", "r", {.title = "Issue from the API"});
    alwaysSet("GITHUB_TOKEN=ghp_hybrid");
    gh.on({"--version"}, "gh version 2.23.0 (2023-02-21)\n");
    gh.recordEnv({"GH_HOST", "GH_TOKEN", "GH_ENTERPRISE_TOKEN"});
  }

  // gh's runs other than the --version probes and the credential lookups
  // (`gh auth token`).
  std::vector<ToolCall> runs() {
    std::vector<ToolCall> out;
    for (auto& c : gh.calls()) {
      if (c.args != Words{"--version"} && c.args[0] != "auth") out.push_back(std::move(c));
    }
    return out;
  }
  std::string target() const { return host() + "/o/r"; }
  // The fake is not github.com: gh is pointed at it, and gets the token as
  // an enterprise host's token as well.
  std::map<std::string, std::string> ghEnv() const {
    return {{"GH_HOST", host()}, {"GH_TOKEN", "ghp_hybrid"}, {"GH_ENTERPRISE_TOKEN", "ghp_hybrid"}};
  }

  FakeGitHub api;
  FakeTool gh{env, "gh"};
};

// gh lists only its default page without a limit: a listing without one
// (every item) goes to REST; gh reads pages up to any limit itself.
TEST_F(HybridMode, AListingWithoutALimitGoesToREST) {
  gh.on({"pr", "list"}, "[]");
  for (int i = 0; i < 140; ++i) api.addPull("o", "r", {.title = "more " + std::to_string(i), .head = "m" + std::to_string(i)});
  auto all = kov({"pr", "list", "--limit", "0", "-o", "json"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(json::parse(all.out).size(), 141u);
  EXPECT_TRUE(runs().empty());
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /repos/o/r/pulls", "GET /repos/o/r/pulls"}));

  auto many = kov({"pr", "list", "-l", "31000"});
  ASSERT_EQ(many.exitCode, 0) << many.err;
  auto calls = runs();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Words{"pr", "list", "--repo", target(), "--json", kPRFields, "--state", "open", "--limit",
                                  "31000"}));
}

TEST_F(HybridMode, PullRequestListAndViewComeFromGh) {
  gh.on({"pr", "list"}, R"([{"author":{"id":"MDQ6","is_bot":false,"login":"hubot","name":"Hubot"},
    "baseRefName":"main","createdAt":"2024-03-01T10:00:00Z","headRefName":"gh-branch","number":7,"state":"OPEN",
    "title":"From gh","updatedAt":"2024-03-02T10:00:00Z","url":"https://ghe.example/o/r/pull/7"}])");
  gh.on({"pr", "view"}, R"({"author":{"login":"hubot"},"baseRefName":"main","body":"Body from gh",
    "createdAt":"2024-03-01T10:00:00Z","headRefName":"gh-branch","number":7,"state":"MERGED","title":"From gh",
    "updatedAt":"2024-03-02T10:00:00Z","url":"https://ghe.example/o/r/pull/7"})");

  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(row(r.out, "7"), (Words{"7", "From gh", "hubot", "gh-branch", "● Open", "2024-03-02"})) << r.out;
  EXPECT_FALSE(has(r.out, "From the API")) << r.out;
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull requests fetched\n");
  // The credential check is the only REST call.
  EXPECT_EQ(sent(api), (Words{"GET /user"}));

  auto j = kov({"pr", "list", "-s", "all", "-l", "5", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  auto list = json::parse(j.out);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["State"], "open");  // gh's "OPEN", as REST would give it

  auto v = kov({"pr", "view", "7", "-o", "json"});
  ASSERT_EQ(v.exitCode, 0) << v.err;
  auto pr = json::parse(v.out);
  EXPECT_EQ(pr["Body"], "Body from gh");
  EXPECT_EQ(pr["State"], "merged");
  EXPECT_EQ(pr["SourceBranch"], "gh-branch");

  auto calls = runs();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].args, (Words{"pr", "list", "--repo", target(), "--json", kPRFields, "--state", "open", "--limit",
                                  "30"}));
  EXPECT_EQ(calls[1].args, (Words{"pr", "list", "--repo", target(), "--json", kPRFields, "--state", "all", "--limit",
                                  "5"}));
  EXPECT_EQ(calls[2].args, (Words{"pr", "view", "7", "--repo", target(), "--json",
                                  "number,title,state,author,body,createdAt,updatedAt,headRefName,baseRefName,url"}));
  for (const auto& c : calls) EXPECT_EQ(c.env, ghEnv());
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /user", "GET /user"}));
  // The token went to gh's environment only.
  for (const auto& c : gh.calls()) {
    for (const auto& a : c.args) EXPECT_FALSE(has(a, "ghp_hybrid"));
  }
  for (const auto& out : {r.out, r.err, j.err, v.err}) EXPECT_FALSE(has(out, "ghp_hybrid"));
}

TEST_F(HybridMode, PullRequestCreation) {
  gh.on({"pr", "create", "--repo", target(), "--title", "Through gh"},
        "\nCreating pull request for feature into main in o/r\n\nhttps://ghe.example/o/r/pull/9\n");
  // gh 2.23 wants --body when it cannot prompt.
  gh.on({"pr", "create"}, "", 1, "must provide `--title` and `--body` (or `--fill` or `fill-first` or `--fillverbose`) "
                                 "when not running interactively\n");

  auto r = kov({"pr", "create", "-t", "Through gh", "-b", "Body", "-H", "feature", "-B", "main"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Pull request created: https://ghe.example/o/r/pull/9\n");
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");
  auto calls = runs();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args, (Words{"pr", "create", "--repo", target(), "--title", "Through gh", "--body", "Body",
                                  "--head", "feature", "--base", "main"}));
  EXPECT_EQ(calls[0].env, ghEnv());
  EXPECT_EQ(sent(api), (Words{"GET /user"}));

  // gh refuses: the API creates it, and gh's complaint is not shown.
  auto fallback = kov({"pr", "create", "-t", "No body", "-H", "two", "-B", "main"});
  ASSERT_EQ(fallback.exitCode, 0) << fallback.err;
  // (Pull requests and issues share their numbers: #1 and #2 are seeded.)
  EXPECT_EQ(fallback.out, "✓ Pull request created: https://github.com/o/r/pull/3\n");
  EXPECT_FALSE(has(fallback.err, "--fill")) << fallback.err;
  EXPECT_EQ(api.pull("o", "r", 3)["title"], "No body");
  EXPECT_EQ(runs().size(), 2u);

  // Options gh's command line cannot carry go to the API directly.
  auto draft = kov({"pr", "create", "-t", "Draft work", "-H", "three", "-B", "main", "-d", "-L", "bug"});
  ASSERT_EQ(draft.exitCode, 0) << draft.err;
  EXPECT_EQ(draft.out, "✓ Pull request created: https://github.com/o/r/pull/4\n");
  EXPECT_EQ(api.pull("o", "r", 4)["draft"], true);
  EXPECT_EQ(api.pull("o", "r", 4)["labels"].size(), 1u);
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(HybridMode, ATitleAloneThroughGhNamesTheCurrentBranchAndTheDefaultBranch) {
  (void)Git({"-C", repoDir(), "checkout", "-q", "-b", "topic"});
  gh.on({"repo", "view"}, R"({"name":"r","owner":{"login":"o"},"defaultBranchRef":{"name":"trunk"}})");
  gh.on({"pr", "create"}, "https://ghe.example/o/r/pull/9\n");

  auto r = kov({"pr", "create", "-t", "Through gh", "-b", "Body"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Pull request created: https://ghe.example/o/r/pull/9\n");
  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args[0] + " " + calls[0].args[1], "repo view");
  EXPECT_EQ(calls[1].args, (Words{"pr", "create", "--repo", target(), "--title", "Through gh", "--body", "Body",
                                  "--head", "topic", "--base", "trunk"}));
  EXPECT_EQ(sent(api), (Words{"GET /user"}));
}

TEST_F(HybridMode, ACreationIsNeverSentTwice) {
  struct Case {
    const char* name;
    std::string out, err;  // what gh prints before it exits 1
    int wantExit;
    std::string wantOut, wantError;  // wantError: a part of standard error
    Words wantREST;                  // the requests after the credential check
  };
  const Case cases[] = {
      {"the address, then a failure", "https://ghe.example/o/r/pull/9\n", "could not request reviewers\n", 0,
       "✓ Pull request created: https://ghe.example/o/r/pull/9\n", "", {}},
      {"progress, then a failure", "Creating pull request for feature into main in o/r\n", "HTTP 502\n", 1, "",
       "creating the pull request through gh failed after it had started; it may have been created anyway", {}},
      {"nothing, then a failure", "", "HTTP 401: Bad credentials\n", 0,
       "✓ Pull request created: https://github.com/o/r/pull/3\n", "", {"POST /repos/o/r/pulls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTool failing(env, "gh");
    failing.on({"--version"}, "gh version 2.23.0 (2023-02-21)\n").on({"pr", "create"}, c.out, 1, c.err);
    auto before = api.requests().size();
    auto r = kov({"pr", "create", "-t", "Once", "-H", "feature", "-B", "main"});
    EXPECT_EQ(r.exitCode, c.wantExit) << r.err;
    EXPECT_EQ(r.out, c.wantOut);
    if (!c.wantError.empty()) {
      EXPECT_TRUE(has(errorText(r.err), c.wantError)) << r.err;
    } else {
      EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");
    }
    EXPECT_EQ(sentAfterCheck(api, before), c.wantREST);
  }
  // One pull request made through the API, none twice.
  EXPECT_EQ(api.pull("o", "r", 3)["title"], "Once");
}

// gh that fails after naming the new pull request's address on standard
// error made it: it is reported created and the API is not asked to make a
// second one. Other addresses in gh's complaint (a help page, the pull
// request that already exists, another repository's) are not the new one's:
// the API makes it.
TEST_F(HybridMode, AnAddressOnStandardErrorIsTheNewItemOnlyWhenItIsTheNewItems) {
  const std::string made = "https://" + host() + "/o/r/pull/9";
  struct Case {
    const char* name;
    std::string err;  // what gh prints on standard error before it exits 1
    std::string wantOut;
    Words wantREST;  // the requests after the credential check
  };
  const Case cases[] = {
      {"the new pull request's address", "could not request reviewers: HTTP 502\n" + made + "\n",
       "✓ Pull request created: " + made + "\n", {}},
      {"a help link", "HTTP 422: Validation Failed (https://docs.github.com/rest/pulls/pulls#create-a-pull-request)\n",
       "✓ Pull request created: https://github.com/o/r/pull/3\n", {"POST /repos/o/r/pulls"}},
      {"the pull request that already exists",
       "a pull request for branch \"feature\" into branch \"main\" already exists:\nhttps://" + host() +
           "/o/r/pull/1\n",
       "✓ Pull request created: https://github.com/o/r/pull/4\n", {"POST /repos/o/r/pulls"}},
      {"another repository's pull request", "see https://" + host() + "/o/fork/pull/9\n",
       "✓ Pull request created: https://github.com/o/r/pull/5\n", {"POST /repos/o/r/pulls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTool failing(env, "gh");
    failing.on({"--version"}, "gh version 2.23.0 (2023-02-21)\n").on({"pr", "create"}, "", 1, c.err);
    auto before = api.requests().size();
    auto r = kov({"pr", "create", "-t", "Once", "-H", "feature", "-B", "main"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.wantOut);
    EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");
    EXPECT_EQ(sentAfterCheck(api, before), c.wantREST);
  }
}

TEST_F(HybridMode, IssueListAndCreationComeFromGh) {
  gh.on({"issue", "list"}, R"([{"author":{"login":"alice"},"createdAt":"2024-01-05T08:00:00Z","number":12,
    "state":"OPEN","title":"Issue from gh","updatedAt":"2024-01-06T08:00:00Z","url":"https://ghe.example/o/r/issues/12"}])");
  gh.on({"issue", "create"}, "https://ghe.example/o/r/issues/13\n");

  auto r = kov({"issue", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto cells = row(r.out, "12");
  ASSERT_GE(cells.size(), 4u) << r.out;
  EXPECT_EQ(Words(cells.begin(), cells.begin() + 4), (Words{"12", "Issue from gh", "alice", "● Open"})) << r.out;
  EXPECT_FALSE(has(r.out, "Issue from the API"));
  EXPECT_EQ(withoutLogLines(r.err), "");

  auto c = kov({"issue", "create", "-t", "New bug", "-b", "Steps"});
  ASSERT_EQ(c.exitCode, 0) << c.err;
  EXPECT_EQ(c.out, "✓ Issue created: https://ghe.example/o/r/issues/13\n");

  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (Words{"issue", "list", "--repo", target(), "--json", kIssueFields, "--state", "open",
                                  "--limit", "30"}));
  EXPECT_EQ(calls[1].args, (Words{"issue", "create", "--repo", target(), "--title", "New bug", "--body", "Steps"}));
  for (const auto& call : calls) EXPECT_EQ(call.env, ghEnv());
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /user"}));
}

TEST_F(HybridMode, LabelListComesFromGh) {
  gh.on({"label", "list"}, R"([{"name":"bug","color":"d73a4a","description":"Something is broken"},
    {"name":"docs","color":"0075ca","description":""}])");

  auto r = kov({"label", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "bug")) << r.out;
  EXPECT_TRUE(has(r.out, "Something is broken")) << r.out;
  EXPECT_TRUE(has(r.out, "0075ca")) << r.out;
  EXPECT_EQ(withoutLogLines(r.err), "");

  auto j = kov({"label", "list", "-o", "json"});
  ASSERT_EQ(j.exitCode, 0) << j.err;
  EXPECT_TRUE(has(j.out, "\"name\": \"docs\"")) << j.out;

  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, (Words{"label", "list", "--repo", target(), "--json", "name,color,description"}));
  EXPECT_EQ(calls[0].env, ghEnv());
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /user"}));
}

TEST_F(HybridMode, ItemsCreatedThroughGhReportTheNumberOfTheirAddress) {
  gh.on({"issue", "create"}, "\nCreating issue in o/r\n\nhttps://ghe.example/o/r/issues/13\n");
  gh.on({"pr", "create"}, "https://ghe.example/o/r/pull/9\n");

  auto issue = kov({"issue", "create", "-t", "New bug", "-b", "Steps", "-v"});
  ASSERT_EQ(issue.exitCode, 0) << issue.err;
  EXPECT_EQ(issue.out, "✓ Issue created: https://ghe.example/o/r/issues/13\n  Number: #13\n  Title: New bug\n");

  auto pr = kov({"pr", "create", "-t", "Through gh", "-b", "Body", "-H", "feature", "-B", "main", "-v"});
  ASSERT_EQ(pr.exitCode, 0) << pr.err;
  EXPECT_TRUE(has(pr.out, "  Number: #9\n")) << pr.out;
  EXPECT_EQ(runs().size(), 2u);
}

TEST_F(HybridMode, AFailedReadOfGhFallsBackToTheAPISilently) {
  gh.otherwise("", 1, "HTTP 502: Bad Gateway (https://ghe.example/api/graphql)\n");

  auto r = kov({"pr", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto cells = row(r.out, "1");
  ASSERT_GE(cells.size(), 4u) << r.out;
  EXPECT_EQ(Words(cells.begin(), cells.begin() + 4), (Words{"1", "From the API", "octocat", "api-branch"})) << r.out;
  EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull requests fetched\n");
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /repos/o/r/pulls"}));

  // An answer gh gives that does not read as the list falls back as well.
  FakeTool garbled(env, "gh");
  garbled.on({"--version"}, "gh version 2.23.0\n").on({"issue", "list"}, "not json\n");
  auto i = kov({"issue", "list", "-o", "json"});
  ASSERT_EQ(i.exitCode, 0) << i.err;
  auto list = json::parse(i.out);
  ASSERT_FALSE(list.empty()) << i.out;
  EXPECT_EQ(list[0]["Title"], "Issue from the API");
  EXPECT_EQ(list[0]["State"], "open");
  EXPECT_EQ(withoutLogLines(i.err), "");
  for (const auto& out : {r.out, r.err, i.out, i.err}) {
    EXPECT_FALSE(has(out, "502")) << out;
    EXPECT_FALSE(has(out, "parse")) << out;
  }
}

TEST_F(HybridMode, WithoutGhEverythingGoesThroughTheAPI) {
  // A gh that does not answer --version is not used.
  FakeTool broken(env, "gh");
  broken.otherwise("", 1, "gh: broken install\n");
  auto r = kov({"issue", "list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Issue from the API")) << r.out;
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /repos/o/r/issues"}));
  for (const auto& c : broken.calls()) {
    EXPECT_TRUE(c.args == Words{"--version"} || c.args[0] == "auth") << c.args[0];
  }
}

TEST_F(HybridMode, LabelListWithoutGhComesFromTheAPI) {
  FakeTool broken(env, "gh");
  broken.otherwise("", 1, "gh: broken install\n");
  api.addLabel("o", "r", "bug", "d73a4a");
  auto r = kov({"label", "list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(has(r.out, "bug")) << r.out;
  EXPECT_EQ(sent(api), (Words{"GET /user", "GET /repos/o/r/labels"}));
}

}  // namespace
}  // namespace kov::testing
