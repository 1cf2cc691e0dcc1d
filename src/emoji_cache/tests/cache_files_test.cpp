/*
 * Checks how the emoji cache names, finds, writes, counts, locks and deletes its files. Tests that
 * need a disk build their own tree in a TempDir, and those that start from the application folders
 * pass its path in through the callbacks of AppDataDirs. The layout they rely on is a root called
 * "emoji", pack folders below it, and files whose names begin with a key followed by an extension,
 * a preview suffix or a metadata suffix. Each test sets up its own files, so none depends on
 * another having run first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "emoji_cache/asset_extension.h"
#include "emoji_cache/asset_meta.h"
#include "emoji_cache/atomic_file.h"
#include "emoji_cache/cache_stats.h"
#include "emoji_cache/key_files.h"
#include "emoji_cache/key_locks.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/segment.h"
#include "emoji_cache/tests/temp_dir.h"

namespace velm::emoji_cache {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;
using testing_support::TempDir;

// Creates the parent folders first because an ofstream does not. The stream is a temporary, so it
// is flushed and closed at the end of the statement and the bytes can be read as soon as this
// returns.
void write_file(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The roaming lookup fails on purpose, so a passing test shows that the local folder was used. The
// path is captured by copy, which lets the result outlive the argument.
AppDataDirs dirs_at(const fs::path& local) {
  return {.local = [local]() -> Result<fs::path> { return local; },
          .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
}

// The results fit one order of steps: turn unsupported characters into underscores, trim outer
// underscores, then trim outer dots. "../../x" becomes ".._.._x" and loses only its leading dots,
// giving "_.._x". "._x_." keeps its underscores because the dots still shield them when
// underscores are trimmed. An id with nothing left takes the fallback.
TEST(SegmentTest, SanitisesIdsIntoSafeNames) {
  const std::pair<const char*, const char*> cases[] = {
      {" My Pack 01 ", "My_Pack_01"},
      {"A/B:C", "A_B_C"},
      {"a.b-c_d", "a.b-c_d"},
      {"x y z", "x_y_z"},
      {"Ünïcode", "n_code"},
      {"../../x", "_.._x"},
      {"._x_.", "_x_"},
      {".hidden.", "hidden"},
      {"__default__", "default"},
      {"😀 smile 😀", "smile"},
      {"表情包", "FALLBACK"},
      {"..", "FALLBACK"},
      {"", "FALLBACK"},
      {" \u3000 ", "FALLBACK"},
      {"a\\b", "a_b"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(sanitize_cache_segment(input, "FALLBACK"), expected) << input;
  }
}

// Only the last extension is split off, so "a.b.png" belongs to key "a.b" and not to "a".
// "k.preview" is an ordinary asset of "k", since a preview needs a further extension after that
// word. Matching is case-sensitive, and metadata counts as neither asset nor preview.
TEST(KeyFilesTest, AKeyOwnsOnlyItsOwnNames) {
  struct Case {
    const char* name;
    const char* key;
    bool asset;
    bool preview;
  };
  const Case cases[] = {
      {"k.png", "k", true, false},
      {"k", "k", true, false},
      {"k.meta.json", "k", false, false},
      {"k.preview.png", "k", false, true},
      {"k.preview.jpg", "k", false, true},
      {"k.preview", "k", true, false},
      {"k.preview", "k.preview", false, false},
      {"a.png", "a", true, false},
      {"a.png", "a.png", false, false},
      {"Smile.png", "smile", false, false},
      {"a.b.png", "a", false, false},
      {"a.b.preview.png", "a", false, false},
      {"a.b.png", "a.b", true, false},
      {"a.b.preview.png", "a.b", false, true},
      {"kk.png", "k", false, false},
      {"k.", "k", false, false},
      {".partial-1-2-k.png", "k", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_asset_file_of_key(fs::path("/d") / c.name, c.key), c.asset) << c.name;
    EXPECT_EQ(is_preview_file_of_key(fs::path("/d") / c.name, c.key), c.preview) << c.name;
  }
  // The lone byte 0xFF is not valid UTF-8; such a name matches no key, even one made of the same
  // byte.
  EXPECT_FALSE(is_asset_file_of_key(fs::path("/d/\xFF.png"), "\xFF"));
}

TEST(KeyFilesTest, FindsAcrossPacksTwoLevelsDeepOnly) {
  TempDir temp;
  const fs::path root = temp.path() / "emoji";
  write_file(root / "p1" / "one.png", "1");
  write_file(root / "p2" / "inner" / "two.gif", "2");
  write_file(root / "p3" / "a" / "b" / "three.png", "3");
  write_file(root / "four.png", "4");
  write_file(root / "p4" / "five.meta.json", "{}");
  const AppDataDirs dirs = dirs_at(temp.path());

  // The pack asked for holds nothing, yet the asset is found in p1: the given pack does not limit
  // the search.
  auto one = find_cached_emoji_asset(dirs, std::string("other"), "one");
  ASSERT_TRUE(one);
  EXPECT_EQ(*one, root / "p1" / "one.png");
  EXPECT_TRUE(fs::is_directory(root / "other"));  // a lookup with a pack creates it
  EXPECT_EQ(*find_cached_emoji_asset(dirs, std::nullopt, "two"), root / "p2" / "inner" / "two.gif");
  // The dereference reaches the optional inside a successful Result, so a miss is an empty value
  // and not an error. This file lies three folders below the root, one too deep; the next one lies
  // directly in the root, and the last has only metadata.
  EXPECT_FALSE(find_cached_emoji_asset(dirs, std::nullopt, "three")->has_value());
  EXPECT_FALSE(find_cached_emoji_asset(dirs, std::nullopt, "four")->has_value());
  EXPECT_FALSE(find_cached_emoji_asset(dirs, std::nullopt, "five")->has_value());
  // Lookups without a pack must not create the default folder. The check has to come before the
  // next lookup, which does pass a pack and creates it.
  EXPECT_TRUE(fs::is_directory(root / "__default__") == false);
  EXPECT_TRUE(find_cached_emoji_asset(dirs, std::string(""), "x"));
  EXPECT_TRUE(fs::is_directory(root / "__default__"));
}

TEST(CacheDirsTest, RootFallsBackToRoamingAndReportsBlockedRoot) {
  TempDir temp;
  AppDataDirs roaming_only{.local = []() -> Result<fs::path> { return fail("no local"); },
                           .roaming = [&]() -> Result<fs::path> { return temp.path(); }};
  EXPECT_EQ(*emoji_cache_root(roaming_only), temp.path() / "emoji");
  AppDataDirs neither{.local = []() -> Result<fs::path> { return fail("no local"); },
                      .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
  EXPECT_EQ(emoji_cache_root(neither).error().message,
            "resolve emoji cache dir failed: no roaming");

  TempDir blocked;
  // A regular file already holds the root's name, so creating the directory must fail. Only the
  // start of the message is compared, leaving its ending open.
  write_file(blocked.path() / "emoji", "a file where the root should be");
  auto root = emoji_cache_root(dirs_at(blocked.path()));
  ASSERT_FALSE(root);
  EXPECT_TRUE(root.error().message.starts_with("create emoji cache dir failed: "))
      << root.error().message;
}

// The query is cut off before the last dot is sought, so "?v=1.2" does not yield "2". A fragment
// is not cut, which makes "jpeg#top" unusable. Extensions of one or nine letters are refused and
// eight is accepted.
TEST(ExtensionTest, ChainPicksAddressThenTypeThenAssetTypeThenImg) {
  const std::pair<const char*, std::optional<std::string>> urls[] = {
      {"https://h/abc.PNG?x=1", "png"},     {"https://h/x.webp?v=1.2", "webp"},
      {"https://h/p/abc", std::nullopt},    {"https://h/a.jpeg#top", std::nullopt},
      {"https://h/a.b", std::nullopt},      {"https://h/a.abcdefghi", std::nullopt},
      {"https://h/a.abcdefgh", "abcdefgh"},
  };
  for (const auto& [url, expected] : urls) EXPECT_EQ(extension_from_url(url), expected) << url;
  EXPECT_EQ(extension_from_content_type(" IMAGE/JPEG "), "jpg");
  EXPECT_EQ(extension_from_content_type("image/png; charset=binary"), std::nullopt);
  EXPECT_EQ(extension_from_content_type("image/svg+xml"), "svg");
  // When the asset type mentions both formats, png wins over gif.
  EXPECT_EQ(extension_from_asset_type("sticker_gif_png"), "png");
  EXPECT_EQ(extension_from_asset_type("SVG"), std::nullopt);
  // Every source fails here: the address has no extension, the content type carries a parameter,
  // and svg is recognised as a content type but not as an asset type. That leaves "img".
  EXPECT_EQ(choose_asset_extension("https://h/p/abc", "image/png; q", "svg"), "img");
  EXPECT_EQ(choose_asset_extension("https://h/p/abc", "image/gif", "png"), "gif");
}

TEST(AssetMetaTest, StoredFormIsOneCompactLine) {
  EmojiAssetMeta meta{"h\"\\", "https://x/a.png?\x01", "k.png", "表情.preview.png"};
  EXPECT_EQ(*serialize_emoji_asset_meta(meta),
            R"({"hash":"h\"\\","source_url":"https://x/a.png?\u0001","file_name":"k.png",)"
            R"("preview_file_name":"表情.preview.png"})");
  EXPECT_EQ(parse_emoji_asset_meta(*serialize_emoji_asset_meta(meta)), meta);
}

// Field order, unknown fields and trailing whitespace do not matter, and an array of exactly four
// strings is read too. A null, repeated or missing field, or a second value after the record,
// makes the whole text unreadable.
TEST(AssetMetaTest, ReadsOnlyWellFormedRecords) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"hash":"","source_url":"u","file_name":"f","preview_file_name":""})", true},
      {R"({"preview_file_name":"","file_name":"f","extra":1,"source_url":"u","hash":""})"
       " \t\r\n",
       true},
      {R"(["a","b","c","d"])", true},
      {R"(["a","b","c"])", false},
      {R"({"hash":null,"source_url":"u","file_name":"f","preview_file_name":""})", false},
      {R"({"hash":"","hash":"x","source_url":"u","file_name":"f","preview_file_name":""})", false},
      {R"({"hash":"","source_url":"u","file_name":"f","preview_file_name":""} {})", false},
      {R"({"source_url":"u","file_name":"f","preview_file_name":""})", false},
      {"", false},
      {"not json", false},
  };
  for (const auto& [text, readable] : cases) {
    EXPECT_EQ(parse_emoji_asset_meta(text).has_value(), readable) << text;
  }
}

TEST(AtomicFileTest, FailedWriteLeavesNoPartialFile) {
  TempDir temp;
  fs::create_directories(temp.path() / "k.png");  // a folder where the file should go
  const std::string bytes = "abc";
  auto written = write_file_atomically(
      temp.path() / "k.png", {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  EXPECT_FALSE(written);
  EXPECT_EQ(names_in(temp.path()), std::set<std::string>{"k.png"});
  // A folder named like an asset is not reported as one.
  EXPECT_FALSE(find_asset_file_in_dir(temp.path(), "k"));
}

TEST(CleanupTest, RemovesOnlyTheKeysOwnFiles) {
  TempDir temp;
  for (const char* name : {"k.png", "k.gif", "k.preview.png", "k.meta.json", "other.png", "k.b.png",
                           "k.b.preview.png", "k.b.meta.json"}) {
    write_file(temp.path() / name, "x");
  }
  // Its name fits an asset of "k", but it is a folder, so cleanup has to leave it in place.
  fs::create_directories(temp.path() / "k.old");
  ASSERT_TRUE(remove_cached_files_of_key(temp.path(), "k.png"));
  EXPECT_TRUE(fs::exists(temp.path() / "k.png"));  // key "k"'s file, not key "k.png"'s
  ASSERT_TRUE(remove_cached_files_of_key(temp.path(), "k"));
  EXPECT_EQ(names_in(temp.path()), (std::set<std::string>{"other.png", "k.b.png", "k.b.preview.png",
                                                          "k.b.meta.json", "k.old"}));
  // Cleaning a pack folder that does not exist counts as success.
  EXPECT_TRUE(remove_cached_files_of_key(temp.path() / "missing", "k"));
}

// The six assets are k.png, k.META.JSON, k.preview, x.png, y.png and loose.png, with sizes 100, 4,
// 5, 1, 1 and 3. The odd metadata spelling counts because suffixes are case-sensitive. Folder "a"
// appears twice but counts once, "only-sides" holds no asset, and a file in the root adds no pack.
TEST(StatsTest, CountsAssetsAndPacksByName) {
  TempDir temp;
  const fs::path root = temp.path() / "emoji";
  write_file(root / "p" / "k.png", std::string(100, 'x'));
  write_file(root / "p" / "k.meta.json", "{}");
  write_file(root / "p" / "k.preview.png", "xx");
  write_file(root / "p" / "k.META.JSON", "1234");
  write_file(root / "p" / "k.preview", "12345");
  write_file(root / "p" / "k.preview.webp", "x");
  write_file(root / "p" / ".partial-1-2-k.png", "partial");
  write_file(root / "a" / "b" / "x.png", "1");
  write_file(root / "c" / "a" / "y.png", "1");
  write_file(root / "only-sides" / "z.meta.json", "{}");
  write_file(root / "loose.png", "123");
  auto stats = get_emoji_cache_stats(dirs_at(temp.path()));
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->root, root);
  EXPECT_EQ(stats->asset_count, 6u);
  EXPECT_EQ(stats->total_bytes, 100u + 4 + 5 + 1 + 1 + 3);
  EXPECT_EQ(stats->pack_count, 4u);  // p, a, b, c
}

TEST(StatsTest, DoesNotFollowDirectoryLinks) {
  TempDir temp;
  const fs::path root = temp.path() / "emoji";
  write_file(root / "p" / "k.png", "x");
  // Following this link would lead back to the root again and again; following the alias below
  // would count k.png twice and add a pack.
  fs::create_directory_symlink(root, root / "p" / "loop");
  fs::create_directory_symlink(root / "p", root / "alias");
  auto totals = collect_emoji_cache_stats(root);
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->assets, 1u);
  EXPECT_EQ(totals->packs, std::set<std::string>{"p"});
  EXPECT_EQ(collect_emoji_cache_stats(root / "gone")->assets, 0u);
}

// The mutexes are compared by pointer, and "/c/./p" must reach the same one as "/c/p", so the path
// is normalised before the lookup.
TEST(KeyLockTest, OneMutexPerPackKeyAndRole) {
  auto a = key_mutex("/c/p", "k", KeyRole::Files);
  EXPECT_EQ(a, key_mutex("/c/p", "k", KeyRole::Files));
  EXPECT_EQ(a, key_mutex("/c/./p", "k", KeyRole::Files));
  EXPECT_NE(a, key_mutex("/c/p", "k.b", KeyRole::Files));
  EXPECT_NE(a, key_mutex("/c/q", "k", KeyRole::Files));
  {
    // A download in progress does not hold the key's files.
    KeyLock downloading("/c/p", "k", KeyRole::Download);
    EXPECT_TRUE(a->try_lock());
    // Must be released here, because the next KeyLock takes this same mutex.
    a->unlock();
    KeyLock held("/c/p", "k", KeyRole::Files);
    EXPECT_FALSE(a->try_lock());
  }
  // Leaving the block destroyed the KeyLock, which freed the mutex again.
  EXPECT_TRUE(a->try_lock());
  a->unlock();
}

}  // namespace
}  // namespace velm::emoji_cache
