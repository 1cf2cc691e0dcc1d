/*
 * Runs the emoji cache and link preview commands through the dispatcher against a local HTTP
 * server. Some of its routes hold their response back: each handler reports its arrival through a
 * counter and then waits for a single release that the test gives. A test can thus prove that
 * requests are in flight, ask for other things meanwhile, and then let all of them finish. One
 * fixture allows loopback addresses, and a second derived from it keeps the program's own network
 * rules.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/loopback_server.h"
#include "lib/commands/peer_reach_of.h"
#include "lib/tests/test_app.h"
#include "net/peer_reach.h"
#include "shell/modules/builtin.h"

namespace velm {
namespace {

namespace fs = std::filesystem;

class EmojiCommandsTest : public testing_support::CommandTest {
 protected:
  // The fetches may reach this test's loopback server; the pages' file reads are served too.
  void configure(shell::AppBuilder& builder) override {
    // Has to be registered on the builder, before the app exists. The module on the next line
    // provides the plugin:fs commands that the file read test calls.
    ASSERT_TRUE(builder.manage<net::PeerReach>(net::Loopback::AllowedForTests));
    builder.module(shell::modules::fs_module());
  }

  // The base class builds the app first; the routes are then all registered before the server
  // starts to accept connections.
  void SetUp() override {
    CommandTest::SetUp();
    server_.server().Get("/s.gif", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(testing_support::gif_bytes(4, 4, true), "image/gif");
    });
    server_.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"(<meta property="og:title" content="Card"><link rel="icon" href="/i.png">)",
                      "text/html");
    });
    // A slow host: the head and one byte, then nothing until the test lets it go on.
    server_.server().Get(
        R"(/slow/(\d+)\.gif)", [this](const httplib::Request&, httplib::Response& res) {
          // Counted when the handler is entered, before any of the body is sent, so a waiting test
          // knows that the download has reached the host.
          arrived();
          // The server calls the provider again and again with the number of bytes sent so far. At
          // offset 0 it sends one byte; the next call, at offset 1, blocks until the release and
          // then sends the rest.
          res.set_chunked_content_provider(
              "image/gif", [this](std::size_t offset, httplib::DataSink& sink) {
                // Built afresh on each call, so gif_bytes must give the same bytes every time for
                // the remainder to fit the byte already sent.
                const std::string gif = testing_support::gif_bytes(2, 2);
                if (offset == 0) return sink.write(gif.data(), 1);
                // The limit keeps a server thread from hanging for good if no release comes;
                // returning false breaks off the transfer.
                if (released_.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
                  return false;
                }
                sink.write(gif.data() + 1, gif.size() - 1);
                // Marks the end of the chunked body. Without it the server would go on asking the
                // provider for more.
                sink.done();
                return true;
              });
        });
    server_.server().Get("/slow-page", [this](const httplib::Request&, httplib::Response& res) {
      // Unlike the slow image, this route sends nothing at all, not even headers, until it is
      // released.
      arrived();
      (void)released_.wait_for(std::chrono::seconds(30));
      res.set_content("<title>late</title>", "text/html");
    });
    server_.start();
  }
  // A test that stops at a failed assertion leaves handlers blocked; releasing here lets them
  // finish at once instead of after their 30 seconds.
  void TearDown() override { release(); }

  fs::path root() const { return temp_.local() / "emoji"; }

  // Runs on the server's threads, hence the lock around the counter that the test thread reads.
  void arrived() {
    std::lock_guard lock(mutex_);
    ++slow_requests_;
    arrival_.notify_all();
  }
  // The predicate is checked before sleeping, so requests that arrived earlier count too. Returns
  // false after 30 seconds without enough of them.
  bool wait_for_slow_requests(int count) {
    std::unique_lock lock(mutex_);
    return arrival_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return slow_requests_ >= count; });
  }
  // May be called repeatedly, by the test body and again by TearDown. Setting a promise twice
  // throws, so the exchange lets only the first call through.
  void release() {
    if (!released_set_.exchange(true)) release_.set_value();
  }

  // Starts a call without waiting for its answer; the answer lands in the returned slot.
  std::shared_ptr<std::promise<shell::InvokeOutcome>> start(std::string command, Json args) {
    // Shared with the responder, which may fulfil it long after this function has returned. A
    // promise hands out its future only once, so the caller must call get_future a single time.
    auto answer = std::make_shared<std::promise<shell::InvokeOutcome>>();
    app_->handle_invoke(shell::Invocation{std::move(command), shell::json_payload(std::move(args)),
                                          "main",
                                          shell::Responder([answer](shell::InvokeOutcome outcome) {
                                            answer->set_value(std::move(outcome));
                                          })});
    return answer;
  }

  std::promise<void> release_;
  // Shared so that several blocked handlers can wait for the one release. It is initialised from
  // release_ and must stay declared after it.
  std::shared_future<void> released_ = release_.get_future().share();
  std::atomic<bool> released_set_{false};
  std::mutex mutex_;
  std::condition_variable arrival_;
  // Guarded by mutex_.
  int slow_requests_ = 0;
  // Declared last and so destroyed first, before the mutex, the condition variable and the promise
  // that its handlers use.
  testing_support::LoopbackServer server_;
};

// Follows one asset through its life: cached, found, counted, cleared. Null for hash and assetType
// is accepted like an argument left out.
TEST_F(EmojiCommandsTest, CacheResolveStatsAndClearThroughTheDispatcher) {
  Json cached = value_of(call("cache_emoji_asset", {{"userId", "u1"},
                                                    {"packId", "pack"},
                                                    {"assetId", "wave"},
                                                    {"remoteUrl", server_.url("/s.gif")},
                                                    {"hash", nullptr},
                                                    {"assetType", nullptr}}));
  // The path is made of the pack and the asset with the image's extension; the user id has no part
  // in it. That is why the lookup below finds the same files for another user and without a pack.
  const std::string file = (root() / "pack" / "wave.gif").string();
  const std::string preview = (root() / "pack" / "wave.preview.png").string();
  EXPECT_EQ(cached.dump(), Json({{"filePath", file}, {"previewFilePath", preview}}).dump());

  Json found =
      value_of(call("resolve_cached_emoji_asset", {{"userId", "other user"}, {"assetId", "wave"}}));
  EXPECT_EQ(found, cached);
  // A miss is an ordinary answer of null, not a rejection.
  EXPECT_EQ(value_of(call("resolve_cached_emoji_asset",
                          {{"userId", "u"}, {"packId", nullptr}, {"assetId", "none"}})),
            nullptr);

  Json stats = value_of(call("get_emoji_cache_stats", {{"userId", nullptr}}));
  // The total equals the size of the image alone, so the preview file beside it is counted neither
  // in the bytes nor as an asset.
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

// Slow hosts hold the network pool only: file reads and lookups, which the workers serve, still
// answer while every download and page fetch waits on its host.
TEST_F(EmojiCommandsTest, SlowHostsDoNotStallFileReadsOrLookups) {
  // Put in the cache before anything blocks, so that the read and the lookup below have a finished
  // file to find.
  ASSERT_EQ(value_of(call("cache_emoji_asset", {{"userId", "u"},
                                                {"packId", "pack"},
                                                {"assetId", "wave"},
                                                {"remoteUrl", server_.url("/s.gif")}}))
                .is_object(),
            true);
  std::vector<std::shared_ptr<std::promise<shell::InvokeOutcome>>> pending;
  auto slow_asset = [&](int index) {
    return start("cache_emoji_asset",
                 {{"userId", "u"},
                  {"packId", "pack"},
                  {"assetId", "slow" + std::to_string(index)},
                  {"remoteUrl", server_.url(fmt::format("/slow/{}.gif", index))}});
  };
  for (int i = 0; i < 4; ++i) pending.push_back(slow_asset(i));
  pending.push_back(start("fetch_url_preview_meta", {{"url", server_.url("/slow-page")}}));
  // All five requests must be held by the server at the same time, which shows that they run side
  // by side. It also makes sure that slow0 is in progress before it is asked for again.
  ASSERT_TRUE(wait_for_slow_requests(5));
  // The same key again: it waits for the download in progress instead of fetching twice.
  pending.push_back(slow_asset(0));

  const fs::path file = root() / "pack" / "wave.gif";
  // The slow hosts are still held at this point, so an answer here can't have waited for them.
  Json read = value_of(call("plugin:fs|read_file", {{"path", file.string()}}));
  EXPECT_TRUE(read.is_string());
  EXPECT_EQ(value_of(call("resolve_cached_emoji_asset", {{"userId", "u"}, {"assetId", "wave"}}))
                .value("filePath", ""),
            file.string());
  // A download that has begun but not finished must not be found: the lookup answers null, not a
  // partial file.
  EXPECT_EQ(value_of(call("resolve_cached_emoji_asset", {{"userId", "u"}, {"assetId", "slow0"}})),
            nullptr);

  release();
  std::vector<Json> answers;
  for (auto& answer : pending) {
    auto future = answer->get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    answers.push_back(value_of(future.get()));
  }
  // Slots 0 to 3 are the slow images, 4 is the page and 5 is the repeated slow0, which must get
  // the same answer as the first.
  EXPECT_EQ(answers[0], answers[5]);
  EXPECT_EQ(answers[4].value("title", ""), "late");
  // The counter belongs to the server's threads as well, so even this last read takes the lock. It
  // must be exactly 5: four images and one page.
  std::lock_guard lock(mutex_);
  EXPECT_EQ(slow_requests_, 5) << "the second call for slow0 downloaded again";
}

TEST_F(EmojiCommandsTest, ArgumentsAreReadInTableOrder) {
  struct Case {
    const char* command;
    Json args;
    const char* rejection;
  };
  // The first missing required key is the one reported: userId for an empty object, then remoteUrl
  // once userId and assetId are there, while the absent packId is passed over as optional. A blank
  // remoteUrl or an unusable url is read without complaint and refused by the command itself, so
  // those texts have no "invalid args" prefix.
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
  // The wrong type of userId is reported although assetId and remoteUrl are missing too, so
  // reading stops at the first bad argument. Only the prefix is compared, not the wording of the
  // type error.
  EXPECT_TRUE(rejection_of(call("cache_emoji_asset", {{"userId", 5}}))
                  .starts_with("invalid args `userId` for command `cache_emoji_asset`: "));
}

TEST_F(EmojiCommandsTest, LinkPreviewAnswersTheCardInKeyOrder) {
  Json card =
      value_of(call("fetch_url_preview_meta", {{"url", "  " + server_.url("/page") + " "}}));
  // The spaces around the address are dropped from href. The page has no description, so the host
  // name stands in, and its relative icon path /i.png is completed with the server's address.
  EXPECT_EQ(card.dump(), Json({{"href", server_.url("/page")},
                               {"title", "Card"},
                               {"description", "127.0.0.1"},
                               {"iconUrl", server_.url("/i.png")}})
                             .dump());
}

// Without a reach of its own the dispatcher keeps to the program's: loopback is refused, so
// the card is made from the address alone, without its local icon, and the sticker from a host
// that is not the configuration's fails as an unreachable host.
class ProgramReachTest : public EmojiCommandsTest {
 protected:
  // Left empty on purpose, without a call to the base version, which would manage the reach that
  // allows loopback. The file module is left out with it, as these tests read no files.
  void configure(shell::AppBuilder&) override {}
};

TEST_F(ProgramReachTest, LoopbackAddressesAreRefused) {
  Json card = value_of(call("fetch_url_preview_meta", {{"url", server_.url("/page")}}));
  // The page's own title is "Card", so the host name here shows that the page was not used. The
  // default "?" tells a missing iconUrl from one that is present but empty.
  EXPECT_EQ(card.value("title", ""), "127.0.0.1");
  EXPECT_EQ(card.value("iconUrl", "?"), "");
  EXPECT_TRUE(rejection_of(call("cache_emoji_asset", {{"userId", "u"},
                                                      {"assetId", "wave"},
                                                      {"remoteUrl", server_.url("/s.gif")}}))
                  .starts_with("download emoji asset failed: "));
}

// Stickers may come from the configuration's own services wherever they are; link previews,
// which peers choose, get no such exemption.
TEST_F(ProgramReachTest, OnlyStickerDownloadsExemptTheConfiguredServices) {
  const std::vector<std::string> exempt = commands::sticker_routes_of(*app_).exempt_origins;
  // With an empty list the loop would check nothing and pass.
  ASSERT_FALSE(config::runtime_service_origins().empty());
  for (const std::string& service : config::runtime_service_origins()) {
    // Exemptions are held as origins, so each service address is reduced to its origin before the
    // search.
    EXPECT_NE(std::ranges::find(exempt, net::origin_of(service).value_or("")), exempt.end())
        << service;
  }
  EXPECT_TRUE(commands::preview_routes_of(*app_).exempt_origins.empty());
}

}  // namespace
}  // namespace velm
