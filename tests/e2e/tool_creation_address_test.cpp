// A pull request made through the platform's own tool (gh, glab, tea:
// fakes that fail after writing to standard error) counts as made only when
// the address the tool wrote is this repository's item on this host and
// port. Any other address (a path that merely ends with this repository's,
// the same host on another port) is not the new item's: the API makes it,
// once, and its address is the one shown.
#include "forge_fixture.hpp"
#include "support/fake_tool.hpp"

namespace kov::testing {
namespace {

using Words = std::vector<std::string>;

struct ToolCase {
  const char* tool;
  std::string path;  // the repository: owner (a GitLab group and subgroup) and name
  std::string kind;  // what stands between the repository and the number in the address
  Words create;      // the first words of the tool's creation
  std::string restPost;  // the REST creation, without the API prefix
};

const ToolCase kCases[] = {
    {"gh", "octo/demo", "pull", {"pr", "create"}, "POST /repos/octo/demo/pulls"},
    {"glab", "octo/sub/demo", "-/merge_requests", {"mr", "create"}, "POST /projects/octo/sub/demo/merge_requests"},
    {"tea", "octo/demo", "pulls", {"pulls", "create"}, "POST /repos/octo/demo/pulls"},
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.tool; }

// The fake platform behind a host with a name ("forge.test" on the fake's
// port), so that the letter case of an address can differ from the host's.
class ToolCreationAddress : public ForgeE2E, public ::testing::WithParamInterface<ToolCase> {
 protected:
  void SetUp() override {
    const ToolCase& c = GetParam();
    const std::string tool = c.tool;
    auto slash = c.path.rfind('/');
    const std::string owner = c.path.substr(0, slash), repo = c.path.substr(slash + 1);
    if (tool == "gh") {
      port = gh.server().port();
      gh.addRepo(owner, repo);
      gh.addToken("ghp_tools", "octocat");
      configure("github", gh.apiURL());
      alwaysSet("GITHUB_TOKEN=ghp_tools");
    } else if (tool == "glab") {
      port = gl.server().port();
      gl.addProject(c.path);
      gl.addToken("glpat-tools", "root");
      configure("gitlab", gl.apiURL());
    } else {
      port = gt.server().port();
      gt.addRepo(owner, repo);
      for (int i = 0; i < 12; ++i) gt.addBranch(owner, repo, "topic-" + std::to_string(i));
      gt.addToken("tok-tools", "alice");
      configure("gitea", gt.baseURL());
      alwaysSet("KOV_TOKEN=tok-tools");
    }
  }

  // The tool, installed afresh: it answers its version (and tea its login
  // for this server and token), and fails its creation with `err`.
  std::unique_ptr<FakeTool> failingTool(const std::string& err) {
    const ToolCase& c = GetParam();
    const std::string tool = c.tool;
    auto fake = std::make_unique<FakeTool>(env, tool);
    if (tool == "gh") {
      fake->on({"--version"}, "gh version 2.40.0\n");
    } else if (tool == "glab") {
      fake->on({"--version"}, "glab version 1.36.0 (2024-01-10)\n");
    } else {
      fake->on({"--version"}, "tea version 0.9.2\n");
      fake->on({"logins", "list"}, "- name: work\n  url: http://" + host + "\n  token: tok-tools\n");
    }
    fake->on(c.create, "", 1, err);
    return fake;
  }

  void configure(const std::string& type, const std::string& apiURL) {
    type_ = type;
    apiURL_ = apiURL;
    (void)Git({"-C", repoDir(), "remote", "add", "origin", "http://forge.test/" + GetParam().path + ".git"});
    serveAs("forge.test:" + std::to_string(port));
  }

  // The platform's host is `name` (a name and its port, or the name
  // alone): the configuration, the remote and the account name it; the
  // requests still go to the fake's API.
  void serveAs(const std::string& name) {
    host = name;
    env.writeFile("config/config.yaml",
                  "platforms:\n  - host: " + host + "\n    type: " + type_ + "\n    api_url: " + apiURL_ + "\n");
    (void)Git({"-C", repoDir(), "remote", "set-url", "origin", "http://" + host + "/" + GetParam().path + ".git"});
    if (std::string(GetParam().tool) == "glab") {
      env.writeFile("data/auth.yml",
                    "hosts:\n  " + host + ":\n    token: glpat-tools\n    user: root\n    platform: gitlab\n"
                    "activeaccounts:\n  " + host + ": root\n",
                    0600);
    }
  }

  // A pull request made through a tool that fails after writing `printed`
  // on standard error: made by the tool (`created`) with no request, else
  // once through the API, whose address is shown. The tool runs once.
  void createOnce(const std::string& printed, bool created) {
    const ToolCase& c = GetParam();
    auto fake = failingTool("could not request reviewers: HTTP 502\n" + printed + "\n");
    const std::size_t ran = fake->calls().size();  // the tool's log runs on over the cases
    auto from = sentSoFar();
    auto r = kov({"pr", "create", "-t", "Once", "-b", "Body", "-H", "topic-" + std::to_string(branch++), "-B", "main"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(plain(withoutLogLines(r.err)), "✓ Pull request created\n");
    std::size_t creations = 0;
    auto calls = fake->calls();
    for (std::size_t i = ran; i < calls.size(); ++i) {
      creations += calls[i].args.size() >= 2 && Words(calls[i].args.begin(), calls[i].args.begin() + 2) == c.create;
    }
    EXPECT_EQ(creations, 1u);
    if (created) {
      EXPECT_EQ(r.out, "✓ Pull request created: " + printed + "\n");
      EXPECT_EQ(sentFrom(from), Words{});
      return;
    }
    // Exactly one creation, through the API, and its address shown.
    EXPECT_EQ(sentFrom(from), Words{c.restPost});
    std::int64_t number = 0;
    for (const auto& w : core::Fields(r.out)) {
      if (w.starts_with("http")) number = std::stoll(w.substr(w.rfind('/') + 1));
    }
    ASSERT_GT(number, 0) << r.out;
    EXPECT_EQ(r.out, "✓ Pull request created: " + madeThroughREST(number) + "\n");
    EXPECT_FALSE(has(r.out, printed)) << r.out;
  }

  // The requests after the index `from`, without the credential checks.
  Words sentFrom(std::size_t from) const {
    const std::string tool = GetParam().tool;
    return tool == "gh" ? sentAfterCheck(gh, from) : tool == "glab" ? sentAfterCheck(gl, from) : sentAfterCheck(gt, from);
  }
  std::size_t sentSoFar() const {
    const std::string tool = GetParam().tool;
    return tool == "gh" ? gh.requests().size() : tool == "glab" ? gl.requests().size() : gt.requests().size();
  }
  // The address of the pull request the API made.
  std::string madeThroughREST(std::int64_t number) {
    const ToolCase& c = GetParam();
    const std::string tool = c.tool;
    auto slash = c.path.rfind('/');
    if (tool == "gh") return gh.pull(c.path.substr(0, slash), c.path.substr(slash + 1), number)["html_url"];
    if (tool == "glab") return gl.mergeRequest(c.path, number)["web_url"];
    return gt.pull(c.path.substr(0, slash), c.path.substr(slash + 1), number)["html_url"];
  }

  int port = 0;
  int branch = 0;  // the branch of the next creation
  std::string host, type_, apiURL_;
  FakeGitHub gh;
  FakeGitLab gl;
  FakeGitea gt;
};

INSTANTIATE_TEST_SUITE_P(Tools, ToolCreationAddress, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.tool); });

TEST_P(ToolCreationAddress, OnlyThisRepositorysAddressOnThisHostAndPortCountsAsCreated) {
  const ToolCase& c = GetParam();
  const std::string item = "/" + c.path + "/" + c.kind + "/42";
  struct Case {
    const char* name;
    std::string printed;  // the address the tool writes on standard error before it exits 1
    bool created;         // counted as the new pull request
  };
  const Case cases[] = {
      {"this repository's address", "https://" + host + item, true},
      {"this repository's address, the host in capitals", "https://" + core::ToUpper(host) + item, true},
      {"another repository whose path ends with this one's", "https://" + host + "/attacker" + item, false},
      {"this repository's address on another port", "https://forge.test:" + std::to_string(port + 1) + item, false},
      {"this repository's address without the port", "https://forge.test" + item, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    createOnce(k.printed, k.created);
  }
}

// The scheme's default port (443 for https, 80 for http) is this host's
// port whether the tool's address or the configured host writes it or not;
// another port, written on either side, is another server's.
TEST_P(ToolCreationAddress, TheDefaultPortWrittenOrNotIsThisHostsPort) {
  const std::string item = "/" + GetParam().path + "/" + GetParam().kind + "/42";
  struct Case {
    std::string configured;  // the platform's host
    std::string printed;     // the address the tool writes before it exits 1
    bool created;
  };
  const Case cases[] = {
      {"forge.test", "https://forge.test" + item, true},
      {"forge.test", "https://forge.test:443" + item, true},
      {"forge.test", "http://forge.test:80" + item, true},
      {"forge.test:443", "https://forge.test" + item, true},
      {"forge.test:443", "https://Forge.Test:443" + item, true},
      {"forge.test:80", "http://forge.test" + item, true},
      {"forge.test", "https://forge.test:8443" + item, false},
      {"forge.test", "https://forge.test:80" + item, false},
      {"forge.test:443", "http://forge.test" + item, false},
      {"forge.test:443", "https://forge.test:8443" + item, false},
      {"forge.test:80", "https://forge.test" + item, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.configured + " printing " + k.printed);
    serveAs(k.configured);
    createOnce(k.printed, k.created);
  }
}

}  // namespace
}  // namespace kov::testing
