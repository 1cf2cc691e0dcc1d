/*
 * Exercises open_below and make_folder_below on a real folder tree: a "scope" folder that the
 * calls work in, and an "outside" folder beside it that has to stay as it was. The fixture builds
 * both anew for each test and removes them afterwards. Tests name their targets through at(),
 * plant symbolic links in the scope, then check both the returned error, which carries a link flag
 * and an errno value, and what is on disk.
 */
#include "shell/files_below.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace velm::shell {
namespace {

namespace fs = std::filesystem;

class FilesBelowTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run in parallel processes out of each
    // other's tree.
    root_ =
        fs::temp_directory_path() / ("velm-below-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run never reaches TearDown, and leftovers under a reused process id would make
    // create_symlink throw on names already taken.
    fs::remove_all(root_);
    fs::create_directories(scope() / "sub");
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.txt") << "secret";
    std::ofstream(scope() / "sub" / "kept.txt") << "kept";
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path scope() const { return root_ / "scope"; }
  ScopedPath at(const fs::path& below) const { return ScopedPath{scope(), below}; }
  // A file that can't be opened reads as empty text, so tests for a missing file ask fs::exists
  // instead.
  static std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

// O_TRUNC makes a followed link visible: its target would be emptied, and the text comparisons
// would fail.
constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;

TEST_F(FilesBelowTest, OpensAndCreatesBelowTheFolder) {
  auto read = open_below(at("sub/kept.txt"), O_RDONLY);
  ASSERT_TRUE(read);
  auto made = open_below(at("sub/new.txt"), kCreate);
  ASSERT_TRUE(made);
  ASSERT_EQ(::write(made->get(), "x", 1), 1);
  EXPECT_EQ(text_of(scope() / "sub" / "new.txt"), "x");
  // Only the file itself may be created, not its folder: "none" doesn't exist, so the error is
  // ENOENT with the link flag unset, which tells it from a refused link.
  auto missing = open_below(at("none/new.txt"), kCreate);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().link);
  EXPECT_EQ(missing.error().error_number, ENOENT);
}

TEST_F(FilesBelowTest, RefusesEveryLinkOnTheWay) {
  // The target doesn't exist, so an open with O_CREAT that followed the link would make it
  // outside; the exists check after the loop would show that.
  fs::create_symlink(root_ / "outside" / "created.txt", scope() / "dangling");
  fs::create_symlink(root_ / "outside" / "secret.txt", scope() / "to-secret");
  // This link and "in" lead back into the scope and are refused too: what counts is being a link,
  // not where it leads.
  fs::create_symlink(scope() / "sub" / "kept.txt", scope() / "to-inside");
  fs::create_directory_symlink(root_ / "outside", scope() / "out");
  fs::create_directory_symlink(scope() / "sub", scope() / "in");
  for (const char* below : {"dangling", "to-secret", "to-inside", "out/secret.txt",
                            "out/created.txt", "in/kept.txt", "in/new.txt", "out", "in"}) {
    for (int flags : {O_RDONLY, kCreate, O_WRONLY | O_CREAT | O_APPEND}) {
      auto opened = open_below(at(below), flags);
      ASSERT_FALSE(opened) << below << " " << flags;
      EXPECT_TRUE(opened.error().link) << below << " " << flags;
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "outside" / "created.txt"));
  EXPECT_EQ(text_of(root_ / "outside" / "secret.txt"), "secret");
  EXPECT_EQ(text_of(scope() / "sub" / "kept.txt"), "kept");
}

TEST_F(FilesBelowTest, RefusesAFolderSwappedForALinkAfterTheCheck) {
  // The path is checked while "sub" is a folder; a link takes its place before the write.
  const ScopedPath checked = at("sub/kept.txt");
  // Renamed rather than removed, because the second half of the test puts the real folder back.
  fs::rename(scope() / "sub", scope() / "moved");
  fs::create_directory_symlink(root_ / "outside", scope() / "sub");
  std::ofstream(root_ / "outside" / "kept.txt") << "theirs";
  auto opened = open_below(checked, kCreate);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().link);
  EXPECT_EQ(text_of(root_ / "outside" / "kept.txt"), "theirs");

  // And a file swapped for a dangling link.
  fs::remove(scope() / "sub");
  fs::rename(scope() / "moved", scope() / "sub");
  fs::remove(scope() / "sub" / "kept.txt");
  fs::create_symlink(root_ / "outside" / "made.txt", scope() / "sub" / "kept.txt");
  auto swapped = open_below(checked, kCreate);
  ASSERT_FALSE(swapped);
  EXPECT_TRUE(swapped.error().link);
  EXPECT_FALSE(fs::exists(root_ / "outside" / "made.txt"));
}

TEST_F(FilesBelowTest, MakesFoldersWithoutFollowingLinks) {
  // With true, missing parents are made on the way; with false, as for "x/y" below, a missing
  // parent gives ENOENT. A folder that already exists counts as success in both modes, but a file
  // in its place gives EEXIST.
  ASSERT_TRUE(make_folder_below(at("a/b/c"), true));
  EXPECT_TRUE(fs::is_directory(scope() / "a" / "b" / "c"));
  EXPECT_TRUE(make_folder_below(at("a/b/c"), true));  // already there
  EXPECT_TRUE(make_folder_below(at("a/b"), false));
  auto missing_parent = make_folder_below(at("x/y"), false);
  ASSERT_FALSE(missing_parent);
  EXPECT_EQ(missing_parent.error().error_number, ENOENT);
  auto over_file = make_folder_below(at("sub/kept.txt"), false);
  ASSERT_FALSE(over_file);
  EXPECT_EQ(over_file.error().error_number, EEXIST);

  fs::create_directory_symlink(root_ / "outside", scope() / "out");
  fs::create_symlink(root_ / "outside" / "gone", scope() / "dangling");
  for (const char* below : {"out", "out/new", "out/new/deeper", "dangling", "dangling/new"}) {
    for (bool recursive : {false, true}) {
      auto made = make_folder_below(at(below), recursive);
      ASSERT_FALSE(made) << below << " " << recursive;
      EXPECT_TRUE(made.error().link) << below << " " << recursive;
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "outside" / "new"));
  EXPECT_FALSE(fs::exists(root_ / "outside" / "gone"));
}

}  // namespace
}  // namespace velm::shell
