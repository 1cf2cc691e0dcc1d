#include <gtest/gtest.h>

#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/loopback_server.h"
#include "lib/tests/test_app.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

class EmojiCommandsTest : public testing_support::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    server_.server().Get("/s.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(testing_support::gif_bytes(4, 4, true), "image/gif");
    });
    server_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"(<meta property="og:title" content="Card"><link rel="icon" href="/i.png">)",
                      "text/html");
    });
    server_.start();
  }
  fs::path root() const { return temp_.local() / "emoji"; }

  testing_support::LoopbackServer server_;
};

TEST_F(EmojiCommandsTest, CacheResolveStatsAndClearThroughTheDispatcher) {
  Json cached = value_of(call("cache_emoji_asset", {{"userId", "u1"},
                                                    {"packId", "pack"},
                                                    {"assetId", "wave"},
                                                    {"remoteUrl", server_.url("/s.gif")},
                                                    {"hash", nullptr},
                                                    {"assetType", nullptr}}));
  const std::string file = (root() / "pack" / "wave.gif").string();
  const std::string preview = (root() / "pack" / "wave.preview.png").string();
  EXPECT_EQ(cached.dump(), Json({{"filePath", file}, {"previewFilePath", preview}}).dump());

  Json found =
      value_of(call("resolve_cached_emoji_asset", {{"userId", "other user"}, {"assetId", "wave"}}));
  EXPECT_EQ(found, cached);
  EXPECT_EQ(value_of(call("resolve_cached_emoji_asset",
                          {{"userId", "u"}, {"packId", nullptr}, {"assetId", "none"}})),
            nullptr);

  Json stats = value_of(call("get_emoji_cache_stats", {{"userId", nullptr}}));
  EXPECT_EQ(stats.dump(), Json({{"rootDir", root().string()},
                                {"totalBytes", fs::file_size(file)},
                                {"assetCount", 1},
                                {"packCount", 1}})
                              .dump());
  EXPECT_EQ(value_of(call("get_emoji_cache_stats")), stats);

  Json cleared = value_of(call("clear_emoji_cache"));
  EXPECT_EQ(
      cleared.dump(),
      Json({{"rootDir", root().string()}, {"totalBytes", 0}, {"assetCount", 0}, {"packCount", 0}})
          .dump());
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(EmojiCommandsTest, ArgumentsAreReadInTableOrder) {
  struct Case {
    const char* command;
    Json args;
    const char* rejection;
  };
  const Case cases[] = {
      {"cache_emoji_asset", Json::object(),
       "invalid args `userId` for command `cache_emoji_asset`: command cache_emoji_asset missing "
       "required key userId"},
      {"cache_emoji_asset",
       {{"userId", "u"}, {"assetId", "a"}},
       "invalid args `remoteUrl` for command `cache_emoji_asset`: command cache_emoji_asset "
       "missing required key remoteUrl"},
      {"cache_emoji_asset",
       {{"userId", "u"}, {"assetId", "a"}, {"remoteUrl", " "}},
       "remote_url is required"},
      {"resolve_cached_emoji_asset",
       {{"assetId", "a"}},
       "invalid args `userId` for command `resolve_cached_emoji_asset`: command "
       "resolve_cached_emoji_asset missing required key userId"},
      {"fetch_url_preview_meta", Json::object(),
       "invalid args `url` for command `fetch_url_preview_meta`: command fetch_url_preview_meta "
       "missing required key url"},
      {"fetch_url_preview_meta", {{"url", " hello world "}}, "invalid url"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection_of(call(c.command, c.args)), c.rejection) << c.command;
  }
  EXPECT_TRUE(rejection_of(call("cache_emoji_asset", {{"userId", 5}}))
                  .starts_with("invalid args `userId` for command `cache_emoji_asset`: "));
}

TEST_F(EmojiCommandsTest, LinkPreviewAnswersTheCardInKeyOrder) {
  Json card =
      value_of(call("fetch_url_preview_meta", {{"url", "  " + server_.url("/page") + " "}}));
  EXPECT_EQ(card.dump(), Json({{"href", server_.url("/page")},
                               {"title", "Card"},
                               {"description", "127.0.0.1"},
                               {"iconUrl", server_.url("/i.png")}})
                             .dump());
}

}  // namespace
}  // namespace velm
