// What the three wrappers (gh, glab, tea) make of a creation that fails and
// of repository answers, against fake tools: a tool that printed the new
// item's address and then failed gives the item; one that failed after
// printing something else may have made it; one that printed nothing made
// nothing. Repositories read through any tool carry their full names.
#include <gtest/gtest.h>

#include "cliwrapper/cliwrapper.hpp"
#include "core/strings.hpp"
#include "support/fake_tool.hpp"
#include "support/temp_env.hpp"

namespace kov::cliwrapper {
namespace {

using testing::FakeTool;
using testing::TempEnv;
using Strings = std::vector<std::string>;

const core::Context bg = core::Context::Background();

struct Tool {
  models::PlatformType kind;
  const char* name;
  const char* version;
  Strings prCreate;     // the first words of its pull-request creation
  Strings issueCreate;  // ... and of its issue creation
  Strings repoList;
  Strings repoView;
};

const Tool kTools[] = {
    {models::PlatformGitHub, "gh", "gh version 2.40.0\n", {"pr", "create"}, {"issue", "create"}, {"repo", "list"},
     {"repo", "view"}},
    {models::PlatformGitLab, "glab", "glab version 1.36.0 (2024-01-10)\n", {"mr", "create"}, {"issue", "create"},
     {"repo", "list"}, {"repo", "view"}},
    {models::PlatformGitea, "tea", "tea version Version: 0.9.2\tgolang: 1.21.5\n", {"pulls", "create"},
     {"issues", "create"}, {"repos"}, {"repo"}},
};

class ToolRecords : public ::testing::Test {
 protected:
  // A wrapper over a fake of the tool, set up by answer before it is built.
  std::shared_ptr<CLIWrapper> wrapper(const Tool& t, const std::function<void(FakeTool&)>& answer) {
    fake = std::make_unique<FakeTool>(env, t.name);
    fake->on({"--version"}, t.version);
    answer(*fake);
    auto w = NewCLIWrapperForHost(t.kind, fake->path(), "", "work", "tok");
    EXPECT_TRUE(w) << t.name << ": " << w.err().what();
    return w ? *w : nullptr;
  }
  // Runs of the tool other than the --version probes (a fake of the same
  // name keeps the log of the one before).
  std::size_t runs() const {
    std::size_t n = 0;
    for (const auto& c : fake->calls()) n += c.args != Strings{"--version"};
    return n;
  }

  TempEnv env;
  std::unique_ptr<FakeTool> fake;
};

TEST_F(ToolRecords, ACreationThatFailsIsTheItemWhenItsAddressWasPrinted) {
  struct Case {
    const char* name;
    std::string out;  // standard output before the tool exits 1
    std::string wantURL;
    bool mayExist;  // without an address: whether the item may have been made
  };
  const Case cases[] = {
      {"the address, then a failure", "https://forge.example/o/r/pull/41\n", "https://forge.example/o/r/pull/41"},
      {"progress, the address, then a failure",
       "\nCreating pull request for fix into main in o/r\n\nhttps://forge.example/o/r/pull/42\n",
       "https://forge.example/o/r/pull/42"},
      {"progress only", "Creating pull request for fix into main in o/r\n", "", true},
      {"nothing", "", "", false},
      {"blank lines only", "\n\n", "", false},
  };
  for (const auto& t : kTools) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(t.name) + ": " + c.name);
      auto w = wrapper(t, [&](FakeTool& f) {
        f.on(t.prCreate, c.out, 1, "could not add the labels\n");
        f.on(t.issueCreate, c.out, 1, "could not add the labels\n");
      });
      ASSERT_TRUE(w);
      const auto before = runs();
      models::PRCreateOptions pr{.Title = "T", .SourceBranch = "fix", .TargetBranch = "main"};
      models::IssueCreateOptions issue{.Title = "Bug"};
      auto madePR = w->CreatePullRequest(bg, "o", "r", &pr);
      auto madeIssue = w->CreateIssue(bg, "o", "r", &issue);
      if (!c.wantURL.empty()) {
        ASSERT_TRUE(madePR) << madePR.err().what();
        EXPECT_EQ(madePR->URL, c.wantURL);
        EXPECT_EQ(madePR->Number, numberFromCreatedURL(c.wantURL));
        EXPECT_EQ(madePR->Title, "T");
        EXPECT_EQ(madePR->SourceBranch, "fix");
        ASSERT_TRUE(madeIssue) << madeIssue.err().what();
        EXPECT_EQ(madeIssue->URL, c.wantURL);
      } else {
        for (const auto& err : {madePR.err(), madeIssue.err()}) {
          ASSERT_TRUE(err);
          EXPECT_EQ(err.what(), "CLI execution failed: exit status 1 (stderr: could not add the labels\n)");
          EXPECT_EQ(MayHaveCreated(err), c.mayExist);
        }
      }
      EXPECT_EQ(runs() - before, 2u);  // one run each: nothing is tried twice
    }
  }
}

// The new item's address is the repository's item on the tool's host and
// port, segment by segment: nothing before the owner, the owner's groups
// whole, the kind as the platform writes it.
TEST(ItemAddresses, OnlyTheItemOfThisRepositoryOnThisHostAndPort) {
  const ItemAddress github{"", models::PublicGitHubHost, "octo", "demo", {"pull"}};
  const ItemAddress enterprise{"ghe.example:8443", models::PublicGitHubHost, "octo", "demo", {"pull"}};
  const ItemAddress nested{"gitlab.example", models::PublicGitLabHost, "group/sub", "demo",
                           {"-/merge_requests", "merge_requests"}};
  struct Case {
    const ItemAddress& address;
    std::string url;
    bool matches;
  };
  const Case cases[] = {
      {github, "https://github.com/octo/demo/pull/42", true},
      {github, "https://GitHub.COM/Octo/Demo/pull/42", true},
      {github, "https://github.com./octo/demo/pull/42", true},
      {github, "https://github.com/octo/demo/pull/42/", true},
      {github, "https://github.com/octo/demo/pull/42?tab=files#top", true},
      {github, "http://github.com/octo/demo/pull/42", true},
      {github, "https://github.com/attacker/octo/demo/pull/42", false},
      {github, "https://github.com/octo/demo/x/pull/42", false},
      {github, "https://github.com/octo/demo/pull/42/files", false},
      {github, "https://github.com/octo/demo/PULL/42", false},
      {github, "https://github.com/octo/demo/pull/x42", false},
      {github, "https://github.com/octo/demo/pull/0", false},
      {github, "https://github.com:8443/octo/demo/pull/42", false},
      {github, "https://github.com.evil.example/octo/demo/pull/42", false},
      {github, "https://user@github.com/octo/demo/pull/42", false},
      {github, "ftp://github.com/octo/demo/pull/42", false},
      {github, "https://github.com/octo%2Fdemo/pull/42", false},
      {enterprise, "https://ghe.example:8443/octo/demo/pull/42", true},
      {enterprise, "https://GHE.example:8443/octo/demo/pull/42", true},
      {enterprise, "https://ghe.example/octo/demo/pull/42", false},
      {enterprise, "https://ghe.example:9443/octo/demo/pull/42", false},
      {enterprise, "https://github.com/octo/demo/pull/42", false},
      {nested, "https://gitlab.example/group/sub/demo/-/merge_requests/42", true},
      {nested, "https://gitlab.example/group/sub/demo/merge_requests/42", true},
      {nested, "https://gitlab.example/sub/demo/-/merge_requests/42", false},
      {nested, "https://gitlab.example/attacker/group/sub/demo/-/merge_requests/42", false},
      {nested, "https://gitlab.example/group%2Fsub/demo/-/merge_requests/42", false},
      {nested, "https://gitlab.example/group/sub/demo/-/issues/42", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.address.Matches(c.url), c.matches) << c.url;
}

// A tool that fails with the new item's address on standard error made the
// item, as one that printed it on standard output. Only that address
// counts: the repository's item of the kind made, on the tool's host and
// port (here each tool's public host, its scheme's default port written or
// not); a help link, another repository's
// item (one whose path merely ends with this repository's too), another
// host's or port's, an item of the other kind and the item that already
// exists (the tool refused to make one) do not.
TEST_F(ToolRecords, ACreationThatFailsIsTheItemWhenStandardErrorNamesItsAddress) {
  struct Addresses {
    std::string pull, issue, docs;
  };
  const Addresses addresses[] = {
      {"https://github.com/o/r/pull/7", "https://github.com/o/r/issues/8", "https://docs.github.com/rest/pulls"},
      {"https://gitlab.com/o/r/-/merge_requests/7", "https://gitlab.com/o/r/-/issues/8",
       "https://docs.gitlab.com/ee/api/merge_requests.html"},
      {"https://gitea.com/o/r/pulls/7", "https://gitea.com/o/r/issues/8", "https://docs.gitea.com/usage/pull-request"},
  };
  for (std::size_t i = 0; i < std::size(kTools); ++i) {
    const Tool& t = kTools[i];
    const Addresses& a = addresses[i];
    auto swapHost = [](std::string url, const std::string& host) {
      auto start = url.find("://") + 3;
      return url.replace(start, url.find('/', start) - start, host);
    };
    auto hostOf = [](const std::string& url) {
      auto start = url.find("://") + 3;
      return url.substr(start, url.find('/', start) - start);
    };
    auto otherRepo = [](std::string url) { return url.replace(url.find("/o/r/"), 5, "/o/other/"); };
    auto underAnother = [](std::string url) { return url.replace(url.find("/o/r/"), 5, "/attacker/o/r/"); };
    struct Case {
      const char* name;
      std::string prErr, issueErr;  // standard error before the tool exits 1
      bool created;
    };
    const Case cases[] = {
        {"the address", "could not add the labels\n" + a.pull + "\n", "could not add the labels\n" + a.issue + "\n",
         true},
        {"the address ending a sentence", "created " + a.pull + ".\n", "created (" + a.issue + ")\n", true},
        {"the address with the default port", swapHost(a.pull, hostOf(a.pull) + ":443") + "\n",
         swapHost(a.issue, hostOf(a.issue) + ":443") + "\n", true},
        {"the address over HTTP with its default port", "http://" + hostOf(a.pull) + ":80" +
                                                            a.pull.substr(a.pull.find("/o/r/")) + "\n",
         "http://" + hostOf(a.issue) + a.issue.substr(a.issue.find("/o/r/")) + "\n", true},
        {"the address in other capitals", core::ToUpper(a.pull.substr(0, a.pull.find("/o/r/") + 5)) +
                                               a.pull.substr(a.pull.find("/o/r/") + 5) + "\n",
         a.issue + "\n", true},
        {"a help link", "HTTP 422: see " + a.docs + "\n", "HTTP 422: see " + a.docs + "\n", false},
        {"another host", swapHost(a.pull, "forge.example") + "\n", swapHost(a.issue, "forge.example") + "\n", false},
        {"another repository", otherRepo(a.pull) + "\n", otherRepo(a.issue) + "\n", false},
        {"a path that ends with the repository's", underAnother(a.pull) + "\n", underAnother(a.issue) + "\n", false},
        {"another port", swapHost(a.pull, hostOf(a.pull) + ":8443") + "\n",
         swapHost(a.issue, hostOf(a.issue) + ":8443") + "\n", false},
        {"the other scheme's default port", swapHost(a.pull, hostOf(a.pull) + ":80") + "\n",
         "http://" + hostOf(a.issue) + ":443" + a.issue.substr(a.issue.find("/o/r/")) + "\n", false},
        {"the other kind", a.issue + "\n", a.pull + "\n", false},
        {"an item that already exists", "a pull request for branch \"fix\" into branch \"main\" already exists:\n" +
                                            a.pull + "\n",
         "an issue already exists: " + a.issue + "\n", false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(t.name) + ": " + c.name);
      auto w = wrapper(t, [&](FakeTool& f) {
        f.on(t.prCreate, "", 1, c.prErr);
        f.on(t.issueCreate, "", 1, c.issueErr);
      });
      ASSERT_TRUE(w);
      models::PRCreateOptions pr{.Title = "T", .SourceBranch = "fix", .TargetBranch = "main"};
      models::IssueCreateOptions issue{.Title = "Bug"};
      auto madePR = w->CreatePullRequest(bg, "o", "r", &pr);
      auto madeIssue = w->CreateIssue(bg, "o", "r", &issue);
      if (c.created) {
        ASSERT_TRUE(madePR) << madePR.err().what();
        EXPECT_EQ(madePR->Number, 7);
        EXPECT_EQ(madePR->Title, "T");
        ASSERT_TRUE(madeIssue) << madeIssue.err().what();
        EXPECT_EQ(madeIssue->Number, 8);
        // The address as the tool wrote it, without the sentence around it.
        EXPECT_TRUE(core::Contains(c.prErr, madePR->URL) && madePR->URL.ends_with("/7")) << madePR->URL;
        EXPECT_TRUE(core::Contains(c.issueErr, madeIssue->URL) && madeIssue->URL.ends_with("/8")) << madeIssue->URL;
      } else {
        ASSERT_FALSE(madePR) << madePR->URL;
        ASSERT_FALSE(madeIssue) << madeIssue->URL;
        // Nothing on standard output: the caller may make it another way.
        EXPECT_FALSE(MayHaveCreated(madePR.err()));
        EXPECT_FALSE(MayHaveCreated(madeIssue.err()));
      }
    }
  }
}

TEST_F(ToolRecords, OnlyAStoppedRunOrOneThatHadAnsweredMayHaveCreated) {
  EXPECT_FALSE(MayHaveCreated(core::Error()));
  EXPECT_FALSE(MayHaveCreated(core::NewError("exit status 1")));
  EXPECT_TRUE(MayHaveCreated(core::Errorf("CLI execution failed: %w", core::DeadlineExceeded())));
  EXPECT_TRUE(MayHaveCreated(core::Errorf("CLI execution failed: %w", core::Canceled())));
  EXPECT_FALSE(MayHaveCreated(core::MakeError<ExecutionError>(core::NewError("exit status 1"), " \n")));
  EXPECT_TRUE(MayHaveCreated(core::MakeError<ExecutionError>(core::NewError("exit status 1"), "Creating...\n")));
}

TEST_F(ToolRecords, RepositoriesCarryTheirFullNames) {
  struct Case {
    const Tool& tool;
    std::string list, view;  // the tool's answers
    std::string listOwner;   // the owner asked for in the listing ("": none)
    Strings wantList;        // full names of the listing
    std::string wantView, wantOwner, wantDefault;
  };
  const Case cases[] = {
      // gh gives owner and name only.
      {kTools[0], R"([{"name":"a","owner":{"login":"org"}},{"name":"b"}])",
       R"({"name":"r","owner":{"id":"x","login":"o"},"defaultBranchRef":{"name":"trunk"}})", "org",
       {"org/a", "org/b"}, "o/r", "o", "trunk"},
      {kTools[0], R"([{"name":"a","owner":{"login":"me"}},{"name":"b"}])", R"({"name":"r"})", "", {"me/a", "b"},
       "o/r", "o", ""},
      // glab gives the whole path, nested groups included.
      {kTools[1],
       R"([{"name":"A","path_with_namespace":"g/sub/a","namespace":{"full_path":"g/sub"}},{"name":"b"}])",
       R"({"name":"R","path_with_namespace":"grp/r","namespace":{"full_path":"grp"},"default_branch":"develop"})",
       "g", {"g/sub/a", "g/b"}, "grp/r", "grp", "develop"},
      {kTools[1], R"([{"name":"b"}])", R"({"name":"r"})", "", {"b"}, "o/r", "o", ""},
      // tea's records give the full name; its own columns give the owner
      // as a bare login.
      {kTools[2], R"([{"name":"a","full_name":"org/a"},{"name":"b","owner":"bert"},{"name":"c","owner":{"login":"cy"}}])",
       R"({"name":"r","full_name":"o/r","owner":{"login":"o"},"default_branch":"main"})", "",
       {"org/a", "bert/b", "cy/c"}, "o/r", "o", "main"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tool.name) + " " + c.view);
    auto w = wrapper(c.tool, [&](FakeTool& f) { f.on(c.tool.repoList, c.list).on(c.tool.repoView, c.view); });
    ASSERT_TRUE(w);
    models::RepoListOptions opts;
    opts.Owner = c.listOwner;
    auto list = w->ListRepositories(bg, &opts);
    ASSERT_TRUE(list) << list.err().what();
    Strings names;
    for (const auto& r : *list) names.push_back(r.FullName);
    EXPECT_EQ(names, c.wantList);
    auto view = w->GetRepository(bg, "o", "r");
    ASSERT_TRUE(view) << view.err().what();
    EXPECT_EQ(view->FullName, c.wantView);
    EXPECT_EQ(view->Owner, c.wantOwner);
    EXPECT_EQ(view->DefaultBranch, c.wantDefault);
  }
}

TEST_F(ToolRecords, AnOwnerOfAnotherTypeFailsTheAnswer) {
  auto w = wrapper(kTools[2], [](FakeTool& f) { f.on({"repo"}, R"({"name":"r","owner":7})"); });
  ASSERT_TRUE(w);
  auto view = w->GetRepository(bg, "o", "r");
  ASSERT_FALSE(view);
  EXPECT_EQ(view.err().what(), "failed to parse JSON output: cannot read number as an account");
}

}  // namespace
}  // namespace kov::cliwrapper
