// AtomicFile: a file written piece by piece replaces its destination only
// when committed, and leaves nothing behind otherwise.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/fs.hpp"

namespace kov::core {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("kov-atomic-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    dest = (dir / "out.bin").string();
    std::ofstream(dest) << "old";
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string content() const {
    std::ifstream in(dest);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  int entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
  }
  fs::path dir;
  std::string dest;
};

TEST_F(AtomicFileTest, CommitReplacesWithTheWholeContent) {
  auto f = AtomicFile::Create(dest, 0640);
  ASSERT_TRUE(f) << f.err().what();
  ASSERT_FALSE((*f)->Write("new "));
  EXPECT_EQ(content(), "old");  // untouched until committed
  ASSERT_FALSE((*f)->Write("content"));
  ASSERT_FALSE((*f)->Commit());
  EXPECT_EQ(content(), "new content");
  EXPECT_EQ(entries(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, AbandonedLeavesTheDestinationAndNoTemporaryFile) {
  {
    auto f = AtomicFile::Create(dest, 0644);
    ASSERT_TRUE(f);
    ASSERT_FALSE((*f)->Write("partial"));
  }
  EXPECT_EQ(content(), "old");
  EXPECT_EQ(entries(), 1);
}

TEST_F(AtomicFileTest, MissingDirectoryNamesTheDestination) {
  auto path = (dir / "no" / "such" / "file").string();
  auto f = AtomicFile::Create(path, 0644);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.err().what(), "open " + path + ": no such file or directory");
}

}  // namespace
}  // namespace kov::core
