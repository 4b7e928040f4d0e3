#pragma once
// Points the login flows at a fake server and a fake clock for one test.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "authflow/authflow.hpp"
#include "core/writer.hpp"
#include "support/fake_server.hpp"

namespace kov::authflow::testing {

class FlowSeams {
 public:
  explicit FlowSeams(const kov::testing::FakeServer& srv)
      : base_(EndpointBase), sleep_(Sleep), now_(Now), out_(DeviceCodeOutput), runner_(RunGitLabWebLogin),
        user_(GlabCurrentUser), token_(GlabAuthToken) {
    EndpointBase = [this, url = srv.url()](const std::string& host) {
      hosts.push_back(host);
      return url;
    };
    Sleep = [this](core::Duration d) {
      sleeps.push_back(d);
      clock += d.chrono();
    };
    Now = [this] { return std::chrono::steady_clock::time_point(clock); };
    DeviceCodeOutput = [this] { return output; };
  }
  ~FlowSeams() {
    EndpointBase = base_;
    Sleep = sleep_;
    Now = now_;
    DeviceCodeOutput = out_;
    RunGitLabWebLogin = runner_;
    GlabCurrentUser = user_;
    GlabAuthToken = token_;
  }

  std::vector<std::string> hosts;  // the hosts endpoints were asked for
  std::vector<core::Duration> sleeps;
  std::chrono::nanoseconds clock{std::chrono::hours(1)};
  std::shared_ptr<core::StringWriter> output = std::make_shared<core::StringWriter>();

 private:
  decltype(EndpointBase) base_;
  decltype(Sleep) sleep_;
  decltype(Now) now_;
  decltype(DeviceCodeOutput) out_;
  decltype(RunGitLabWebLogin) runner_;
  decltype(GlabCurrentUser) user_;
  decltype(GlabAuthToken) token_;
};

}  // namespace kov::authflow::testing
