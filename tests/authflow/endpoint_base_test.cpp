// Where the login requests for a host go: the public services over https,
// a self-hosted server where its configuration entry says it lives.
#include <gtest/gtest.h>

#include "authflow/authflow.hpp"
#include "support/temp_env.hpp"

namespace kov::authflow {
namespace {

TEST(EndpointBase, FollowsTheConfiguredServer) {
  struct Case {
    const char* name;
    std::string config;  // config.yaml; empty: none
    std::string host;
    std::string want;
  };
  // A one-entry config.yaml in the form the configuration loader reads.
  auto entry = [](const std::string& host, const std::string& type, const std::string& api) {
    return "platforms:\n  - host: " + host + "\n    type: " + type + "\n    api_url: " + api + "\n";
  };
  const Case cases[] = {
      {"no configuration", "", "ghe.example.com", "https://ghe.example.com"},
      {"an enterprise API", entry("ghe.example.com", "github", "https://ghe.example.com/api/v3"), "ghe.example.com",
       "https://ghe.example.com"},
      {"plain http on a port, trailing slash", entry("127.0.0.1:8080", "github", "http://127.0.0.1:8080/api/v3/"),
       "127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"a Gitea under a path", entry("example.com", "gitea", "https://example.com/gitea/api/v1"), "example.com",
       "https://example.com/gitea"},
      {"a Gitea base address", entry("example.com", "gitea", "https://example.com/gitea"), "example.com",
       "https://example.com/gitea"},
      {"a tail that is no API version", entry("example.com", "gitea", "https://example.com/api/vx"), "example.com",
       "https://example.com/api/vx"},
      {"another host's entry", entry("ghe.example.com", "github", "http://ghe.example.com/api/v3"), "git.example.com",
       "https://git.example.com"},
      {"an entry without api_url", "platforms:\n  - host: ghe.example.com\n    type: github\n", "ghe.example.com",
       "https://ghe.example.com"},
      {"a public service stays https", entry("github.com", "github", "https://api.github.com"), "github.com",
       "https://github.com"},
  };
  for (const auto& c : cases) {
    // A fresh TempEnv for each case, so one case's config.yaml is gone before the next case runs.
    kov::testing::TempEnv env;
    if (!c.config.empty()) env.writeFile("config/config.yaml", c.config);
    EXPECT_EQ(httpsBase(c.host), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kov::authflow
