/*
 * Tests which paths a FileScope admits, on a real folder tree with symbolic links. check gives the
 * plain verdict, while admit also splits the path into the admitting folder and the rest below it.
 * Refusals must repeat the path exactly as it was asked for.
 */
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
    // Process id and test name keep parallel runs apart, and the removal below clears what an
    // aborted run with the same name left behind.
    root_ =
        fs::temp_directory_path() / ("velm-scope-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "id" / "emoji");
    // Shares its first letters with "id", so comparing paths as plain strings would wrongly admit
    // it.
    fs::create_directories(root_ / "id-evil");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "x";
    // Lies inside the admitted folder but leads out of it.
    fs::create_directory_symlink(root_ / "outside", root_ / "id" / "link");
  }
  // remove_all deletes symbolic links themselves and does not follow them.
  void TearDown() override { fs::remove_all(root_); }

  // The entry with false covers the folder's own path, the one with true what lies below it.
  FileScope cache_scope() { return FileScope({{root_ / "id", false}, {root_ / "id", true}}); }

  fs::path root_;
};

TEST_F(FileScopeTest, AdmitsTheFolderAndBelow) {
  FileScope scope = cache_scope();
  // None of these files exists, and "new" is not even a folder, so admission must not depend on
  // the path being present.
  for (const fs::path& inside :
       {root_ / "id", root_ / "id" / "emoji" / "a.png", root_ / "id" / "new" / "deep.txt",
        fs::path((root_ / "id" / "emoji").string() + "/")}) {
    EXPECT_TRUE(scope.check(inside.string())) << inside;
  }
}

TEST_F(FileScopeTest, RefusesEscapes) {
  FileScope scope = cache_scope();
  // Covers climbing out with "..", leaving through a link, a sibling with a similar name, and
  // relative, empty and unrelated absolute paths.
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
  // With false only this one file joins, so its neighbour stays refused until the whole folder is
  // added with true.
  scope.add_picked(picked, false);
  EXPECT_TRUE(scope.check(picked.string()));
  EXPECT_FALSE(scope.check((root_ / "outside" / "other.txt").string()));
  scope.add_picked(root_ / "outside", true);
  EXPECT_TRUE(scope.check((root_ / "outside" / "other.txt").string()));
}

TEST_F(FileScopeTest, AdmitsAPathSplitAtTheFolderThatAdmittedIt) {
  fs::create_directory_symlink(root_ / "id", root_ / "alias");
  // Both ends of this link are inside the folder, unlike "link", so paths through it stay
  // admissible.
  fs::create_directory_symlink(root_ / "id" / "emoji", root_ / "id" / "inner");
  FileScope scope({{root_ / "id", false}, {root_ / "id", true}});
  FileScope configured_through_link({{root_ / "alias", true}});
  struct Case {
    const FileScope& scope;
    fs::path path;
    fs::path folder;
    fs::path below;
  };
  // The folder keeps the spelling of the request, not the resolved one: a scope set up on "alias"
  // answers "id" when asked through "id". The folder's own path is split at its parent, giving
  // "id" below the root, and a trailing slash is dropped.
  const Case cases[] = {
      {scope, root_ / "id" / "emoji" / "a.png", root_ / "id", "emoji/a.png"},
      {scope, root_ / "id" / "new" / "deep.txt", root_ / "id", "new/deep.txt"},
      {scope, root_ / "id" / "emoji" / "", root_ / "id", "emoji"},
      {scope, root_ / "id", root_, "id"},
      // Admitted by what the link resolves to; the walk from the folder then meets the link.
      {scope, root_ / "id" / "inner" / "a.png", root_ / "id", "inner/a.png"},
      {configured_through_link, root_ / "alias" / "x.txt", root_ / "alias", "x.txt"},
      {configured_through_link, root_ / "id" / "x.txt", root_ / "id", "x.txt"},
  };
  for (const Case& c : cases) {
    auto admitted = c.scope.admit(c.path.string());
    ASSERT_TRUE(admitted) << c.path;
    EXPECT_EQ(admitted->folder, c.folder) << c.path;
    EXPECT_EQ(admitted->below, c.below) << c.path;
  }
  // Reaching the folder itself through a link is no way in.
  const std::string through_alias = (root_ / "alias" / "x.txt").string();
  auto refused = scope.admit(through_alias);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "forbidden path: " + through_alias);
  EXPECT_FALSE(scope.admit((root_ / "id" / "link" / "secret.txt").string()));
}

}  // namespace
}  // namespace velm::shell
