// The head of a pull request created without --head: the branch checked out
// in the working directory, read from a real git repository.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cli/create.hpp"
#include "core/strings.hpp"
#include "support/repo_dir.hpp"
#include "support/temp_env.hpp"

namespace kov::cli {
namespace {

TEST(CurrentBranch, TheCheckedOutBranchOrAnErrorThatNamesHead) {
  testing::TempEnv env;
  testing::RepoDir repo(env);
  repo.git({"checkout", "-q", "-b", "topic/one"});
  auto unborn = gitCurrentBranch();
  ASSERT_TRUE(unborn) << unborn.err().what();
  EXPECT_EQ(*unborn, "topic/one");

  repo.git({"-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q", "--allow-empty", "-m", "one"});
  auto onBranch = gitCurrentBranch();
  ASSERT_TRUE(onBranch) << onBranch.err().what();
  EXPECT_EQ(*onBranch, "topic/one");

  repo.git({"checkout", "-q", "--detach"});
  auto detached = gitCurrentBranch();
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.err().what(), "HEAD is detached: name the source branch with --head");

  // Outside any working copy.
  std::string plain = env.root() + "/plain";
  std::filesystem::create_directories(plain);
  ASSERT_EQ(::chdir(plain.c_str()), 0);
  auto outside = gitCurrentBranch();
  ASSERT_EQ(::chdir(repo.dir().c_str()), 0);
  ASSERT_FALSE(outside);
  EXPECT_TRUE(outside.err().what().starts_with(
      "cannot tell the current branch (name the source branch with --head): fatal: not a git repository"))
      << outside.err().what();
}

}  // namespace
}  // namespace kov::cli
