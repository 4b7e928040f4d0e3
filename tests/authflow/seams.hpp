#pragma once
// The login flows' dependencies for one test: every endpoint at a fake
// server, a fake clock that moves only when the flow waits, and the device
// code written to a string. Hand `deps` to the flow under test.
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
  explicit FlowSeams(const kov::testing::FakeServer& srv) {
    deps.EndpointBase = [this, url = srv.url()](const std::string& host) {
      hosts.push_back(host);
      return url;
    };
    deps.Sleep = [this](core::Duration d) {
      sleeps.push_back(d);
      clock += d.chrono();
    };
    deps.Now = [this] { return std::chrono::steady_clock::time_point(clock); };
    deps.DeviceCodeOutput = [this] { return output; };
  }
  FlowSeams(const FlowSeams&) = delete;
  FlowSeams& operator=(const FlowSeams&) = delete;

  std::vector<std::string> hosts;  // the hosts endpoints were asked for
  std::vector<core::Duration> sleeps;
  std::chrono::nanoseconds clock{std::chrono::hours(1)};
  std::shared_ptr<core::StringWriter> output = std::make_shared<core::StringWriter>();
  // glab's web login and reads stay the production ones unless a test sets
  // them.
  Deps deps;
};

}  // namespace kov::authflow::testing
