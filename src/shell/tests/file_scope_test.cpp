#include "shell/file_scope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velm::shell {
namespace {

namespace fs = std::filesystem;

class FileScopeTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("velm-scope-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "id" / "emoji");
    fs::create_directories(root_ / "id-evil");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    fs::create_directory_symlink(root_ / "outside", root_ / "id" / "link");
  }
  void TearDown() override { fs::remove_all(root_); }

  FileScope cache_scope() { return FileScope({{root_ / "id", false}, {root_ / "id", true}}); }

  fs::path root_;
};

TEST_F(FileScopeTest, AdmitsTheFolderAndBelow) {
  FileScope scope = cache_scope();
  for (const fs::path& inside :
       {root_ / "id", root_ / "id" / "emoji" / "a.png", root_ / "id" / "new" / "deep.txt",
        fs::path((root_ / "id" / "emoji").string() + "/")}) {
    EXPECT_TRUE(scope.check(inside.string())) << inside;
  }
}

TEST_F(FileScopeTest, RefusesEscapes) {
  FileScope scope = cache_scope();
  const std::vector<std::string> escapes = {
      (root_ / "id" / ".." / "outside" / "secret.txt").string(),
      (root_ / "id" / "link" / "secret.txt").string(),
      (root_ / "id-evil" / "x").string(),
      (root_ / "id-evil").string(),
      "relative/path",
      "",
      "/etc/passwd",
  };
  for (const std::string& path : escapes) {
    auto checked = scope.check(path);
    ASSERT_FALSE(checked) << path;
    EXPECT_EQ(checked.error().message, "forbidden path: " + path);
  }
}

TEST_F(FileScopeTest, PickedPathsJoinForTheRun) {
  FileScope scope = cache_scope();
  fs::path picked = root_ / "outside" / "secret.txt";
  EXPECT_FALSE(scope.check(picked.string()));
  scope.add_picked(picked, false);
  EXPECT_TRUE(scope.check(picked.string()));
  EXPECT_FALSE(scope.check((root_ / "outside" / "other.txt").string()));
  scope.add_picked(root_ / "outside", true);
  EXPECT_TRUE(scope.check((root_ / "outside" / "other.txt").string()));
}

}  // namespace
}  // namespace velm::shell
