#pragma once
// The fixture of the Bitbucket adapter tests: the adapter of a fake
// Bitbucket Cloud where bob (the default user) owns bob/repo, reached with
// the token "bbtok".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter/bitbucket/adapter.hpp"
#include "support/fake_bitbucket.hpp"
#include "support/fake_server.hpp"

namespace kov::adapter::bitbucket {

class BitbucketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bb.addToken("bbtok", "bob");
    bb.addRepo("bob", "repo");
    adapter = mustNew("bbtok");
  }
  std::shared_ptr<Adapter> mustNew(const std::string& token) {
    auto a = New("bitbucket.org", bb.apiURL(), token);
    EXPECT_TRUE(a) << a.err().what();
    return a ? *a : nullptr;
  }
  // The requests after the first `skip`, as "METHOD path?query" (without
  // "/2.0").
  std::vector<std::string> sent(std::size_t skip = 0) { return testing::RequestLines(bb.requests(), skip); }
  std::size_t count() { return bb.requests().size(); }

  const core::Context ctx;
  testing::FakeBitbucket bb;
  std::shared_ptr<Adapter> adapter;
};

}  // namespace kov::adapter::bitbucket
