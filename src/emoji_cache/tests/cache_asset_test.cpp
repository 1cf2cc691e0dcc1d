#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "emoji_cache/asset_download.h"
#include "emoji_cache/asset_meta.h"
#include "emoji_cache/atomic_file.h"
#include "emoji_cache/cache_asset.h"
#include "emoji_cache/cache_events.h"
#include "emoji_cache/cache_lookup.h"
#include "emoji_cache/cache_stats.h"
#include "emoji_cache/key_locks.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/stored_address.h"
#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/loopback_server.h"
#include "emoji_cache/tests/temp_dir.h"
#include "shell/log.h"

namespace velm::emoji_cache {
namespace {

namespace fs = std::filesystem;
using testing_support::names_in;

class CacheAssetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/a.png", [this](const httplib::Request&, httplib::Response& res) {
      ++png_requests_;
      res.set_content(png_, "image/png");
    });
    s.Get("/b.webp", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(testing_support::webp_bytes(3, 3), "image/webp");
    });
    s.Get("/svg", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content("", "text/plain");
    });
    s.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html>gone</html>", "text/html");
    });
    s.Get("/odd", [](const httplib::Request&, httplib::Response& res) {
      res.status = 599;
      res.set_content("x", "text/plain");
    });
    s.Get("/huge", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kMaxEmojiAssetBytes + 1, 'x'), "application/octet-stream");
    });
    s.Get("/exact", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(kMaxEmojiAssetBytes, 'x'), "application/octet-stream");
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(std::string("\x1f\x8b\x08\x00gzipped", 12), "image/png");
    });
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_redirect(server_.url("/a.png"));
      res.set_redirect(server_.url("/hop/" + std::to_string(left - 1)));
    });
    s.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1/a.png");
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    s.Get("/to-metadata", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://169.254.169.254/latest/meta-data/a.png");
    });
    s.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("image/png", [this](std::size_t, httplib::DataSink& sink) {
        sink.write("\x89PNG", 4);
        release_.wait();
        sink.done();
        return true;
      });
    });
    s.Get("/cut.png", [this](const httplib::Request&, httplib::Response& res) {
      // Declares the whole picture and closes after half of it.
      res.set_content_provider(png_.size(), "image/png",
                               [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 sink.write(png_.data(), png_.size() / 2);
                                 return true;
                               });
    });
    s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>sign in first</html>", "text/html");
    });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      release_.wait();
      res.set_content("late", "text/plain");
    });
    server_.start();
  }
  void TearDown() override { release_promise_.set_value(); }

  AppDataDirs dirs() const {
    return {.local = [p = temp_.path()]() -> Result<fs::path> { return p; },
            .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
  }
  Result<CachedEmojiAsset> cache(std::string asset, std::string url,
                                 std::optional<std::string> hash = std::nullopt,
                                 std::optional<std::string> pack = std::string("p"),
                                 std::optional<std::string> type = std::nullopt) {
    return cache_emoji_asset(dirs(), runtime_, {pack, asset, url, hash, type}, kTestReach);
  }
  fs::path pack_dir() const { return temp_.path() / "emoji" / "p"; }

  static constexpr net::PeerReach kTestReach{net::Loopback::AllowedForTests};

  // Declared first so that handlers still waiting on it outlive it with the server.
  std::promise<void> release_promise_;
  std::shared_future<void> release_ = release_promise_.get_future().share();
  testing_support::TempDir temp_;
  testing_support::LoopbackServer server_;
  shell::AsyncRuntime runtime_;
  std::string png_ = testing_support::png_bytes(4, 4);
  std::atomic<int> png_requests_{0};
};

TEST_F(CacheAssetTest, MissDownloadsThenHitReusesTheFile) {
  auto first = cache(" smile ", "  " + server_.url("/a.png") + " ", "v1");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->file, pack_dir() / "smile.png");
  EXPECT_EQ(first->preview, pack_dir() / "smile.preview.png");
  EXPECT_EQ(*read_whole_file(first->file), png_);
  EXPECT_EQ(
      *read_whole_file(pack_dir() / "smile.meta.json"),
      R"({"hash":"v1","source_url":")" + server_.url("/a.png") +
          R"(","file_name":"smile.png","preview_file_name":"smile.preview.png","byte_size":)" +
          std::to_string(png_.size()) + "}");

  fs::remove(pack_dir() / "smile.preview.png");
  auto hit = cache("smile", "http://elsewhere.invalid/x.png", "v1");
  ASSERT_TRUE(hit) << hit.error().message;
  EXPECT_EQ(hit->file, first->file);
  EXPECT_EQ(hit->preview, pack_dir() / "smile.preview.png");  // made again from the file
  EXPECT_EQ(png_requests_.load(), 1);
}

struct HitRuleCase {
  const char* stored_hash;
  const char* stored_url;
  const char* call_hash;
  bool same_url;
  bool hit;
};

TEST_F(CacheAssetTest, HitRuleComparesHashElseAddress) {
  const HitRuleCase cases[] = {
      {"", "SAME", "any", false, true},   {"h1", "SAME", "h2", true, false},
      {"h1", "OTHER", "h1", false, true}, {"", "SAME", "", true, true},
      {"", "OTHER", "", true, false},     {"", "  ", "", true, true},
  };
  const std::string url = server_.url("/a.png");
  for (const HitRuleCase& c : cases) {
    fs::remove_all(pack_dir());
    fs::create_directories(pack_dir());
    std::ofstream(pack_dir() / "k.gif") << "old";
    std::string stored_url = std::string(c.stored_url) == "SAME" ? url : c.stored_url;
    ASSERT_TRUE(write_emoji_asset_meta(pack_dir(), "k", {c.stored_hash, stored_url, "k.gif", ""}));
    auto result = cache("k", c.same_url ? url : url + "?other", std::string(c.call_hash));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->file.filename() == "k.gif", c.hit) << c.stored_hash << "/" << c.call_hash;
  }
}

TEST_F(CacheAssetTest, NewDownloadReplacesEveryOlderFileOfTheKeyOnly) {
  fs::create_directories(pack_dir());
  for (const char* name : {"k.png", "k.preview.png", "k.meta.json", "k.b.png", "k.b.meta.json"}) {
    std::ofstream(pack_dir() / name) << "old";
  }
  ASSERT_TRUE(write_emoji_asset_meta(pack_dir(), "k", {"old", "u", "k.png", ""}));
  auto result = cache("k", server_.url("/b.webp"), "new");
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(names_in(pack_dir()), (std::set<std::string>{"k.webp", "k.preview.png", "k.meta.json",
                                                         "k.b.png", "k.b.meta.json"}));
}

TEST_F(CacheAssetTest, RedirectsAreFollowedButTheCallersAddressIsStored) {
  auto result =
      cache("r", server_.url("/hop/3"), std::nullopt, std::string("p"), std::string("sticker_gif"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->file.filename(), "r.png");  // from Content-Type: the address has no extension
  EXPECT_EQ(read_emoji_asset_meta(pack_dir(), "r")->source_url, server_.url("/hop/3"));
  EXPECT_TRUE(cache("r10", server_.url("/hop/9")));
  auto too_many = cache("r11", server_.url("/hop/10"));
  ASSERT_FALSE(too_many);
  EXPECT_TRUE(too_many.error().message.starts_with("download emoji asset failed: "));
}

TEST_F(CacheAssetTest, FailuresCarryTheirTexts) {
  struct Case {
    std::string url;
    std::string prefix;
  };
  const Case cases[] = {
      {"   ", "remote_url is required"},
      {server_.url("/missing.png"), "download emoji asset failed with status 404 Not Found"},
      {server_.url("/odd"), "download emoji asset failed with status 599 <unknown status code>"},
      {server_.url("/to-ftp"), "download emoji asset failed: "},
      {server_.url("/to-file"), "download emoji asset failed: "},
      {"ftp://127.0.0.1/a.png", "download emoji asset failed: "},
      {"file:///etc/passwd", "download emoji asset failed: "},
      {"127.0.0.1/a.png", "download emoji asset failed: "},
      {server_.url("/huge"), "read emoji asset bytes failed: body exceeds 20971520 bytes"},
  };
  for (const Case& c : cases) {
    auto result = cache("f", c.url);
    ASSERT_FALSE(result) << c.url;
    EXPECT_TRUE(result.error().message.starts_with(c.prefix)) << result.error().message;
  }
  EXPECT_FALSE(fs::exists(pack_dir() / "f.img"));
  EXPECT_TRUE(names_in(pack_dir()).empty());
}

TEST_F(CacheAssetTest, BlankAddressTouchesNothing) {
  EXPECT_EQ(cache("k", " \u3000 ").error().message, "remote_url is required");
  EXPECT_FALSE(fs::exists(temp_.path() / "emoji"));
}

TEST_F(CacheAssetTest, StaleAssetWhoseDownloadFailsLosesItsOldFiles) {
  fs::create_directories(pack_dir());
  std::ofstream(pack_dir() / "k.png") << "old";
  ASSERT_TRUE(write_emoji_asset_meta(pack_dir(), "k", {"h1", "u", "k.png", ""}));
  auto result = cache("k", server_.url("/missing.png"), "h2");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "download emoji asset failed with status 404 Not Found");
  EXPECT_TRUE(names_in(pack_dir()).empty());
}

TEST_F(CacheAssetTest, NonImagesAreStoredWithoutPreview) {
  auto svg = cache("s", server_.url("/svg"));
  ASSERT_TRUE(svg) << svg.error().message;
  EXPECT_EQ(svg->file.filename(), "s.svg");
  EXPECT_FALSE(svg->preview);
  EXPECT_EQ(read_emoji_asset_meta(pack_dir(), "s")->preview_file_name, "");

  auto empty = cache("e", server_.url("/empty"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->file.filename(), "e.img");
  EXPECT_EQ(fs::file_size(empty->file), 0u);
}

// The disk fills between the asset and its side file: a file size limit above the picture and
// below the side file stands in for it.
TEST_F(CacheAssetTest, AnAssetWhoseSideFileCannotBeWrittenIsNotLeftAsAHit) {
  struct FileSizeLimit {
    rlimit before{};
    void (*signal_before)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
      ::getrlimit(RLIMIT_FSIZE, &before);
      signal_before = std::signal(SIGXFSZ, SIG_IGN);
      rlimit limited{bytes, before.rlim_max};
      ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
      ::setrlimit(RLIMIT_FSIZE, &before);
      std::signal(SIGXFSZ, signal_before);
    }
  };
  const std::string svg = "<svg xmlns='http://www.w3.org/2000/svg'/>";
  {
    FileSizeLimit limit(svg.size() + 16);
    auto result = cache("s", server_.url("/svg"), "h1");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("write emoji cache meta failed: "))
        << result.error().message;
  }
  EXPECT_TRUE(names_in(pack_dir()).empty());

  auto again = cache("s", server_.url("/svg"), "h1");
  ASSERT_TRUE(again) << again.error().message;
  auto meta = read_emoji_asset_meta(pack_dir(), "s");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->hash, "h1");
}

// The largest body taken whole. 20 MiB from a server in this process can take a loaded machine
// longer than the body's own 5 s, which is not what this checks.
TEST_F(CacheAssetTest, ABodyOfTheLargestSizeIsTakenWhole) {
  auto exact = download_emoji_asset(server_.url("/exact"), kTestReach,
                                    {.deadline_ms = 600'000, .body_deadline_ms = 600'000});
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->body.size(), kMaxEmojiAssetBytes);
}

TEST_F(CacheAssetTest, ACutBodyOrAPageInPlaceOfAPictureIsNotStored) {
  auto cut = cache("c", server_.url("/cut.png"));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(cut.error().message.starts_with("read emoji asset bytes failed: "))
      << cut.error().message;
  EXPECT_FALSE(fs::exists(pack_dir()) && !names_in(pack_dir()).empty());

  auto page = cache("p", server_.url("/page"), "v1", std::string("p"), std::string("sticker_png"));
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().message, "read emoji asset bytes failed: the body is not an image");
  EXPECT_TRUE(names_in(pack_dir()).empty());

  // Without a promise of a picture the body is stored as it came.
  auto untyped = cache("p", server_.url("/page"), "v1");
  ASSERT_TRUE(untyped) << untyped.error().message;
  EXPECT_FALSE(untyped->preview);
}

TEST_F(CacheAssetTest, ACachedFileDamagedLaterIsAMissAndIsFetchedAgain) {
  struct Damage {
    const char* name;
    std::function<void(const fs::path&)> apply;
  };
  const std::vector<Damage> damages = {
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
      {"overwritten in place",
       [](const fs::path& file) {
         std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
         out.write(std::string(fs::file_size(file), '\0').data(),
                   static_cast<std::streamsize>(fs::file_size(file)));
       }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    const int requests = png_requests_.load();
    auto first = cache("d", server_.url("/a.png"), "v1");
    ASSERT_TRUE(first) << first.error().message;
    damage.apply(first->file);

    auto looked_up = resolve_cached_emoji_asset(dirs(), runtime_, std::string("p"), "d");
    ASSERT_TRUE(looked_up) << looked_up.error().message;
    EXPECT_FALSE(*looked_up) << "a damaged file is no hit";

    auto again = cache("d", server_.url("/a.png"), "v1");
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*read_whole_file(again->file), png_);
    EXPECT_EQ(png_requests_.load(), requests + 2);
    auto hit = resolve_cached_emoji_asset(dirs(), runtime_, std::string("p"), "d");
    ASSERT_TRUE(hit && *hit);
    fs::remove_all(pack_dir());
  }
}

TEST_F(CacheAssetTest, CompressedBodyIsStoredAsSent) {
  auto result = cache("z", server_.url("/gzip"));
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(*read_whole_file(result->file), std::string("\x1f\x8b\x08\x00gzipped", 12));
  EXPECT_FALSE(result->preview);
}

TEST_F(CacheAssetTest, DeadlineCoversTheWholeExchange) {
  auto result = download_emoji_asset(server_.url("/stall"), kTestReach, {.deadline_ms = 200});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("download emoji asset failed: "))
      << result.error().message;
}

TEST_F(CacheAssetTest, ABodyThatTricklesStopsAtTheBodyDeadline) {
  auto result = download_emoji_asset(server_.url("/trickle"), kTestReach,
                                     {.deadline_ms = 600'000, .body_deadline_ms = 200});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "read emoji asset bytes failed: the body did not arrive within 200 ms");
}

TEST_F(CacheAssetTest, ConcurrentCallsForOneKeyEndWithOneConsistentSet) {
  std::vector<std::future<Result<CachedEmojiAsset>>> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(std::async(std::launch::async, [&, i] {
      return cache("same", server_.url(i % 2 ? "/a.png" : "/b.webp"));
    }));
  }
  for (auto& call : calls) ASSERT_TRUE(call.get());
  auto names = names_in(pack_dir());
  EXPECT_EQ(names.size(), 3u);
  EXPECT_TRUE(names.contains("same.meta.json"));
  EXPECT_TRUE(names.contains("same.preview.png"));
  auto meta = read_emoji_asset_meta(pack_dir(), "same");
  ASSERT_TRUE(meta);
  EXPECT_TRUE(names.contains(meta->file_name));
}

// A sticker address that leads into the local network fails as an unreachable host does, before
// any connection: named directly, by a name, or by a redirect.
TEST_F(CacheAssetTest, LocalNetworkAddressesAreRefused) {
  const net::PeerReach program;
  const std::string port = std::to_string(server_.port());
  for (const std::string& address :
       {std::string("http://169.254.169.254/latest/meta-data/a.png"),
        std::string("http://10.0.0.1/a.png"), std::string("https://172.16.0.1/a.png"),
        std::string("http://[fd00::1]/a.png"), std::string("http://[::ffff:192.168.0.1]/a.png"),
        "http://0.0.0.0:" + port + "/a.png", server_.url("/a.png"),
        "http://localhost:" + port + "/a.png"}) {
    auto result = download_emoji_asset(address, program, {.deadline_ms = 2'000});
    ASSERT_FALSE(result) << address;
    EXPECT_TRUE(result.error().message.starts_with("download emoji asset failed: "))
        << result.error().message;
  }
  auto redirected = cache("r", server_.url("/to-metadata"));
  ASSERT_FALSE(redirected);
  EXPECT_TRUE(redirected.error().message.starts_with("download emoji asset failed: "))
      << redirected.error().message;
  EXPECT_EQ(png_requests_.load(), 0);
}

// The program's own sticker host is reached wherever it is (the demo's is on loopback); every
// other local address stays refused, the same host under another name or port, and a redirect
// from the sticker host into the local network too.
TEST_F(CacheAssetTest, TheConfiguredServicesAreExemptFromTheRefusal) {
  testing_support::LoopbackServer other;
  std::atomic<int> other_requests{0};
  other.server().Get("/a.png", [&](const httplib::Request&, httplib::Response& res) {
    ++other_requests;
    res.set_content(png_, "image/png");
  });
  other.start();
  const net::PeerRoutes routes(net::PeerReach(), {}, {*net::origin_of(server_.url("/"))});
  auto stored =
      cache_emoji_asset(dirs(), runtime_, {"p", "s", server_.url("/a.png"), {}, {}}, routes);
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(*read_whole_file(stored->file), png_);

  const std::string port = std::to_string(server_.port());
  for (const std::string& address :
       {other.url("/a.png"), "http://localhost:" + port + "/a.png", server_.url("/to-metadata")}) {
    auto refused = download_emoji_asset(address, routes, {.deadline_ms = 2'000});
    ASSERT_FALSE(refused) << address;
    EXPECT_TRUE(refused.error().message.starts_with("download emoji asset failed: "))
        << refused.error().message;
  }
  EXPECT_EQ(png_requests_.load(), 1);
  EXPECT_EQ(other_requests.load(), 0);
}

struct LogCapture {
  LogCapture() {
    log::install(
        [this](const log::Record& record) {
          std::lock_guard guard(mutex);
          if (record.target == kEmojiCacheLogTarget) lines.emplace_back(record.message);
        },
        log::Level::Info);
  }
  ~LogCapture() { log::uninstall(); }
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(CacheAssetTest, LookupCountsAndLogsHitsAndMisses) {
  LogCapture capture;
  const std::string port = std::to_string(server_.port());
  ASSERT_TRUE(cache("k", "http://user:secret@127.0.0.1:" + port + "/a.png?token=secret#part",
                    std::nullopt, std::string("p")));
  auto found = resolve_cached_emoji_asset(dirs(), runtime_, std::nullopt, "k");
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->file, pack_dir() / "k.png");
  auto missing = resolve_cached_emoji_asset(dirs(), runtime_, std::nullopt, "nothing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  ASSERT_EQ(capture.lines.size(), 4u);
  EXPECT_TRUE(capture.lines[0].starts_with("[emoji-cache][download] assetId=k packId=p bytes=" +
                                           std::to_string(png_.size())));
  EXPECT_TRUE(capture.lines[0].ends_with(" url=http://127.0.0.1:" + port)) << capture.lines[0];
  for (const std::string& line : capture.lines) EXPECT_EQ(line.find("secret"), line.npos) << line;
  EXPECT_TRUE(
      capture.lines[1].starts_with("[emoji-cache][write] assetId=k packId=p writeElapsed="));
  EXPECT_TRUE(
      capture.lines[2].starts_with("[emoji-cache][resolve-hit] assetId=k packId= elapsed="));
  EXPECT_TRUE(capture.lines[2].ends_with("path=" + (pack_dir() / "k.png").string()));
  EXPECT_TRUE(capture.lines[3].starts_with("[emoji-cache][resolve-miss] assetId=nothing packId= "));
  const auto total = [](const std::string& line, const std::string& key) {
    auto at = line.find(key + "=");
    return std::stoull(line.substr(at + key.size() + 1));
  };
  const std::uint64_t hits = total(capture.lines[2], "totalHits");
  ASSERT_TRUE(resolve_cached_emoji_asset(dirs(), runtime_, std::nullopt, "k"));
  EXPECT_EQ(total(capture.lines[4], "totalHits"), hits + 1);
  EXPECT_EQ(emoji_cache_counters().hits.load(), hits + 1);
}

TEST(AddressForLogTest, KeepsSchemeHostAndPortOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://cdn.example.com/s/a.png?sig=1#x", "https://cdn.example.com"},
      {"https://user:password@cdn.example.com:8443/a.png", "https://cdn.example.com:8443"},
      {"http://user@[2001:db8::1]:8080/a.gif", "http://[2001:db8::1]:8080"},
      {"HTTP://Cdn.Example.COM/a", "http://Cdn.Example.COM"},
      {"not an address user:password@", "(address not shown)"},
      // A peer's name may not reorder or break the line it lands in.
      {"https://b\xC3\xBC" "cher.example/a.png", "https://b%C3%BC" "cher.example"},
      {"https://cdn\xE2\x80\xAEgnp.example/a", "https://cdn%E2%80%AEgnp.example"},
      {"https://cdn\x7F.example/a", "(address not shown)"},
  };
  for (const auto& [address, shown] : cases) EXPECT_EQ(address_for_log(address), shown) << address;
}

TEST(StoredAddressTest, HidesCredentialsAndTokensBehindTheirDigests) {
  const std::string user = "sha256-04f8996da763b7a969b1028ee3007569";   // "user"
  const std::string pair = "sha256-161f0c98aea3231a9deb58aa821dd0ed";   // "user:pw"
  const std::string abc = "sha256-ba7816bf8f01cfea414140de5dae2223";    // "abc"
  const std::pair<std::string, std::string> cases[] = {
      {"https://cdn.example/a.png?size=2", "https://cdn.example/a.png?size=2"},
      {"https://cdn.example", "https://cdn.example"},
      {"https://user:pw@cdn.example/a.png", "https://" + pair + "@cdn.example/a.png"},
      {"https://user@cdn.example:8443", "https://" + user + "@cdn.example:8443"},
      {"https://cdn.example/a.png?size=2&token=abc", "https://cdn.example/a.png?size=2&token=" + abc},
      {"https://cdn.example/a?X-Amz-Signature=abc&Sign=abc&api_key=abc&q=abc",
       "https://cdn.example/a?X-Amz-Signature=" + abc + "&Sign=" + abc + "&api_key=" + abc +
           "&q=abc"},
      {"https://cdn.example/a#access_token=abc&x=1", "https://cdn.example/a#access_token=" + abc + "&x=1"},
      {"https://cdn.example/a?auth", "https://cdn.example/a?auth"},
      {"https://cdn.example/p@th?x=1", "https://cdn.example/p@th?x=1"},
      {"not an address token=abc", "not an address token=abc"},
  };
  for (const auto& [address, stored] : cases) EXPECT_EQ(address_for_storage(address), stored) << address;
  EXPECT_NE(address_for_storage("https://cdn.example/a?token=abd"),
            address_for_storage("https://cdn.example/a?token=abc"));
}

TEST_F(CacheAssetTest, TheSideFileKeepsNoCredentialOrTokenAndStillTellsAChangedAddress) {
  const std::string port = server_.url("").substr(server_.url("").rfind(':'));
  const std::string address = "http://user:pw@127.0.0.1" + port + "/a.png?size=2&token=abc";
  ASSERT_TRUE(cache("t", address));
  const std::string stored = read_emoji_asset_meta(pack_dir(), "t")->source_url;
  for (const char* secret : {"user", "pw", "abc"}) EXPECT_EQ(stored.find(secret), std::string::npos) << stored;
  EXPECT_NE(stored.find("/a.png?size=2&token=sha256-"), std::string::npos) << stored;
  ASSERT_TRUE(cache("t", address));
  EXPECT_EQ(png_requests_.load(), 1);  // a hit
  ASSERT_TRUE(cache("t", "http://user:pw@127.0.0.1" + port + "/a.png?size=2&token=abd"));
  EXPECT_EQ(png_requests_.load(), 2);  // another token: fetched again

  // A side file of an earlier build, with the whole address, is still a hit.
  ASSERT_TRUE(write_emoji_asset_meta(pack_dir(), "t", {"", address, "t.png", ""}));
  ASSERT_TRUE(cache("t", address));
  EXPECT_EQ(png_requests_.load(), 2);
}

TEST_F(CacheAssetTest, OnlyTheUserMayReadTheCache) {
  const mode_t old_mask = ::umask(022);
  auto cached = cache("m", server_.url("/a.png"));
  ::umask(old_mask);
  ASSERT_TRUE(cached) << cached.error().message;
  auto mode_of = [](const fs::path& path) { return fs::status(path).permissions(); };
  for (const fs::path& folder : {temp_.path() / "emoji", pack_dir()}) {
    EXPECT_EQ(mode_of(folder), fs::perms::owner_all) << folder;
  }
  for (const char* name : {"m.png", "m.preview.png", "m.meta.json"}) {
    EXPECT_EQ(mode_of(pack_dir() / name), fs::perms::owner_read | fs::perms::owner_write) << name;
  }

  // A cache left open to others by an earlier build is closed when the cache is first opened.
  testing_support::TempDir earlier;
  const fs::path old_pack = earlier.path() / "emoji" / "old";
  fs::create_directories(old_pack / "nested");
  std::ofstream(old_pack / "k.png") << "x";
  std::ofstream(old_pack / "nested" / "k.meta.json") << "{}";
  fs::create_directories(earlier.path() / "outside");
  fs::permissions(earlier.path() / "outside", fs::perms(0755));
  fs::create_directory_symlink(earlier.path() / "outside", old_pack / "elsewhere");
  for (const fs::path& path : {earlier.path() / "emoji", old_pack, old_pack / "nested"})
    fs::permissions(path, fs::perms(0755));
  for (const fs::path& path : {old_pack / "k.png", old_pack / "nested" / "k.meta.json"})
    fs::permissions(path, fs::perms(0644));
  AppDataDirs earlier_dirs{.local = [p = earlier.path()]() -> Result<fs::path> { return p; },
                           .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
  ASSERT_TRUE(emoji_cache_root(earlier_dirs));
  for (const fs::path& path : {earlier.path() / "emoji", old_pack, old_pack / "nested"})
    EXPECT_EQ(mode_of(path), fs::perms::owner_all) << path;
  for (const fs::path& path : {old_pack / "k.png", old_pack / "nested" / "k.meta.json"})
    EXPECT_EQ(mode_of(path), fs::perms::owner_read | fs::perms::owner_write) << path;
  EXPECT_EQ(mode_of(earlier.path() / "outside"), fs::perms(0755));  // behind a link: not followed
}

// A caching call may replace the asset between a lookup's search and the lookup's turn on the
// key's files; the lookup then answers the file that is there, not the one that went.
TEST_F(CacheAssetTest, ALookupAnswersTheFileThatReplacedTheOneItFound) {
  ASSERT_TRUE(cache("k", server_.url("/a.png")));
  std::optional<KeyLock> files(std::in_place, pack_dir(), "k", KeyRole::Files);
  auto lookup = std::async(std::launch::async, [this] {
    return resolve_cached_emoji_asset(dirs(), runtime_, std::nullopt, "k");
  });
  // Held here, by the returned copy and by a lookup that found k.png and waits for the files.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (key_mutex(pack_dir(), "k", KeyRole::Files).use_count() < 3) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the lookup never reached the key";
    std::this_thread::yield();
  }
  // What the caching call does on the key's files: the old ones go, the new asset comes.
  ASSERT_TRUE(remove_cached_files_of_key(pack_dir(), "k"));
  std::ofstream(pack_dir() / "k.webp", std::ios::binary) << testing_support::webp_bytes(3, 3);
  files.reset();

  auto found = lookup.get();
  ASSERT_TRUE(found) << found.error().message;
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->file, pack_dir() / "k.webp");
  EXPECT_EQ((*found)->preview, pack_dir() / "k.preview.png");
}

TEST_F(CacheAssetTest, ClearEmptiesTheRootAndKeepsCounters) {
  ASSERT_TRUE(cache("k", server_.url("/a.png")));
  const std::uint64_t writes = emoji_cache_counters().writes.load();
  auto cleared = clear_emoji_cache(dirs(), runtime_);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->asset_count, 0u);
  EXPECT_TRUE(fs::is_empty(temp_.path() / "emoji"));
  EXPECT_EQ(get_emoji_cache_stats(dirs())->asset_count, 0u);
  EXPECT_EQ(emoji_cache_counters().writes.load(), writes);
}

}  // namespace
}  // namespace velm::emoji_cache
