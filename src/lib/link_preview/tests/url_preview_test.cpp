/*
 * Runs the whole preview, from the user's text to the finished card, against HTTP servers on the
 * loopback interface. UrlPreviewTest serves pages, redirects, stalled and endless bodies from
 * handlers that share state with the test thread; ProxiedPreviewTest puts a recording proxy in the
 * server's place. A page that cannot be used still yields a successful result with a card made
 * from the address, so the tests tell success from fallback by the title: the page's own or the
 * host. An error comes back only for text that is no web address.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>

#include <fmt/format.h>

#include <zlib.h>

#include "emoji_cache/tests/loopback_server.h"
#include "lib/link_preview/url_preview.h"

namespace velm::link_preview {
namespace {

// Compresses in one call, which needs an output buffer large enough for the whole result.
std::string gzipped(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
  // own.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the upper limit for this input and the 32 bytes are slack; the string is
  // cut to total_out afterwards.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  // zlib declares next_in without const, but deflate only reads from it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(CandidatesTest, AlternateSchemesAndPrefixes) {
  struct Case {
    const char* input;
    std::vector<std::string> candidates;
  };
  // An address with a scheme is tried as written first, then with the other one. Without a scheme
  // https goes first.
  const Case cases[] = {
      {"http://a.example/p", {"http://a.example/p", "https://a.example/p"}},
      {"https://a.example", {"https://a.example/", "http://a.example/"}},
      {"  a.example  ", {"https://a.example/", "http://a.example/"}},
  };
  for (const Case& c : cases) {
    auto candidates = preview_candidates(c.input);
    ASSERT_TRUE(candidates) << c.input;
    // Comparing the serialised form shows what parsing adds, such as the "/" after a bare host.
    std::vector<std::string> serialised;
    for (const WebUrl& url : *candidates) serialised.push_back(url.serialize());
    EXPECT_EQ(serialised, c.candidates) << c.input;
  }
  // Only web addresses are fetched or answered: nothing else may come back as href or icon.
  for (const char* input :
       {"", "   ", "hello world", "name:8080", "foo://host", "javascript:alert(1)",
        "file:///etc/passwd", "ftp://a.example/", "FILE:///etc/passwd", "data:text/html,x"}) {
    auto candidates = preview_candidates(input);
    ASSERT_FALSE(candidates) << input;
    EXPECT_EQ(candidates.error().message, "invalid url") << input;
  }
}

// Routes are registered before the server starts, and their handlers run on the server's threads.
// Whatever they share with the test body is therefore behind mutex_, atomic, or a shared future.
class UrlPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = server_.server();
    s.Get("/page", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(mutex_);
      // Kept for two tests: one checks the header values, the other takes an empty set as proof
      // that the page was never asked for.
      headers_ = req.headers;
      res.set_content(R"(<title>Page</title><link rel="icon" href="i.png">)", "text/html");
    });
    s.Get("/404", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("<html><head><title>Not here</title></head></html>", "text/html");
    });
    s.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(" \n ", "text/html");
    });
    // Counts down by redirects: /hop/5 needs five of them to arrive at /hop/0, the page.
    s.Get(R"(/hop/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      int left = std::stoi(req.matches[1]);
      if (left == 0) return res.set_content("<title>End</title>", "text/html");
      res.set_redirect(server_.url("/hop/" + std::to_string(left - 1)));
    });
    s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    // Sends nothing until TearDown, so the client's time for the head runs out.
    s.Get("/slow-head", [this](const httplib::Request&, httplib::Response& res) {
      release_.wait();
      res.set_content("<title>Late</title>", "text/html");
    });
    // The head and the first 22 bytes, a complete title, arrive at once; then the body stalls
    // until TearDown. This separates the body's time-out from that of the head.
    s.Get("/slow-body", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("<title>Partial</title>", 22);
        release_.wait();
        sink.done();
        return true;
      });
    });
    // The title takes 18 bytes and the blanks 204,800, so the description starts at byte 204,818,
    // behind the cap.
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      std::string page = "<title>Big</title>" + std::string(kPreviewBodyCapBytes, ' ') +
                         R"(<meta name="description" content="beyond the cap">)";
      res.set_content(page, "text/html");
    });
    s.Get("/gbk", [](const httplib::Request&, httplib::Response& res) {
      // "中文" in GBK is not UTF-8: those bytes become U+FFFD.
      res.set_content("<title>\xD6\xD0\xCE\xC4 ok</title>", "text/html; charset=gbk");
    });
    // A lone E9 byte followed by "<" is not valid UTF-8 and becomes one U+FFFD.
    s.Get("/latin1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>caf\xE9</title>", "text/html; charset=iso-8859-1");
    });
    s.Get("/utf8", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>中文 标题</title>", "text/html; charset=utf-8");
    });
    s.Get("/gzip", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_content(gzipped("<title>Zipped</title>"), "text/html");
    });
    s.Get("/to-metadata", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://169.254.169.254/latest/meta-data/");
    });
    s.Get("/to-private", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://10.0.0.1/admin");
    });
    // The provider has no end of its own: it goes on until a write fails because the client has
    // closed the connection. The title is in the first chunk, so it lies well within the cap.
    s.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [this](size_t offset, httplib::DataSink& sink) {
        const std::string chunk = offset == 0 ? "<title>Endless</title>" : std::string(65'536, 'x');
        if (!sink.write(chunk.data(), chunk.size())) return false;
        // Counted after the write, so a chunk the sink refused is not included.
        endless_sent_ += chunk.size();
        return true;
      });
    });
    // The number picks the icon address, and the test asks for 0 to 4. The last entry has no
    // scheme and takes the page's.
    s.Get(R"(/icon/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      static const char* kIcons[] = {"http://10.0.0.1/i.png", "http://localhost/i.png",
                                     "http://[fd00::1]:9999/i.png", "http://169.254.169.254/i.png",
                                     "//printer.local/i.png"};
      res.set_content(fmt::format(R"(<title>Icon</title><link rel="icon" href="{}">)",
                                  kIcons[std::stoi(req.matches[1])]),
                      "text/html");
    });
    s.Get("/image", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
    });
    server_.start();
  }
  // Frees handlers still waiting on release_, which would otherwise keep their server threads busy
  // while the server is taken down.
  void TearDown() override { release_promise_.set_value(); }

  Result<UrlPreviewMeta> fetch(const std::string& path, FetchLimits limits = {}) {
    return fetch_url_preview_blocking(server_.url(path), kTestReach, limits);
  }

  // The test server is itself on loopback, which the default reach refuses. Other local ranges
  // stay refused under this one too, as the redirect tests show.
  static constexpr net::PeerReach kTestReach{net::Loopback::AllowedForTests};

  // Declared first so that handlers still waiting on it outlive it with the server.
  std::promise<void> release_promise_;
  // Shared, because several handlers may wait for the same release and a plain future can be read
  // only once.
  std::shared_future<void> release_ = release_promise_.get_future().share();
  testing_support::LoopbackServer server_;
  std::mutex mutex_;
  httplib::Headers headers_;
  // Written by a server thread while the test body reads it.
  std::atomic<std::size_t> endless_sent_ = 0;
};

TEST_F(UrlPreviewTest, ReadsThePageWithTheFixedHeaders) {
  auto meta = fetch("/page");
  ASSERT_TRUE(meta) << meta.error().message;
  EXPECT_EQ(meta->href, server_.url("/page"));
  EXPECT_EQ(meta->title, "Page");
  // The page has no description, so the host stands in, without its port. The icon below keeps the
  // port because it comes from a link resolved against the page.
  EXPECT_EQ(meta->description, "127.0.0.1");
  EXPECT_EQ(meta->icon_url, server_.url("/i.png"));
  std::lock_guard guard(mutex_);
  EXPECT_EQ(headers_.find("Accept")->second, "text/html,application/xhtml+xml");
  EXPECT_EQ(headers_.find("Accept-Language")->second, "zh-CN,zh;q=0.9,en;q=0.6");
  EXPECT_EQ(headers_.find("Cache-Control")->second, "no-cache");
  EXPECT_TRUE(headers_.find("User-Agent")->second.starts_with("Mozilla/5.0 (iPhone;"));
  // The client does not unpack compressed bodies, so it must not offer to accept them.
  EXPECT_EQ(headers_.count("Accept-Encoding"), 0u);
  EXPECT_EQ(headers_.count("Cookie"), 0u);
}

TEST_F(UrlPreviewTest, RedirectChainsOfFiveAreFollowedSixFail) {
  // With max_redirects at 5 the client makes up to six requests, and /hop/5 uses all of them: 5,
  // 4, 3, 2, 1, 0. From /hop/6 the sixth request gets /hop/1, still a redirect, and the client
  // gives up.
  auto five = fetch("/hop/5");
  ASSERT_TRUE(five);
  EXPECT_EQ(five->title, "End");
  EXPECT_EQ(five->href, server_.url("/hop/0"));
  auto six = fetch("/hop/6");
  ASSERT_TRUE(six);
  EXPECT_EQ(six->title, "127.0.0.1");  // the fall-back of the address
  EXPECT_EQ(six->href, server_.url("/hop/6"));
}

TEST_F(UrlPreviewTest, UnusablePagesGiveTheFallback) {
  // The 404 page does have a title, but a head outside 2xx ends the transfer before the body is
  // read. /empty is a good answer with nothing in it, and /to-file leads away from http.
  for (const char* path : {"/404", "/empty", "/to-file"}) {
    auto meta = fetch(path);
    ASSERT_TRUE(meta) << path;
    EXPECT_EQ(meta->title, "127.0.0.1") << path;
    EXPECT_EQ(meta->icon_url, "http://127.0.0.1/favicon.ico") << path;
  }
}

TEST_F(UrlPreviewTest, SlowAnswersTimeOutAndFallBack) {
  // Far below the default of 4,000 ms, as each path has to wait until its limit has passed.
  const FetchLimits quick{.timeout_ms = 150};
  for (const char* path : {"/slow-head", "/slow-body"}) {
    auto meta = fetch(path, quick);
    ASSERT_TRUE(meta) << path;
    // For /slow-body the title had already arrived. A body cut off by the time-out is dropped as a
    // whole, unlike one cut off at the cap, so "Partial" must not appear.
    EXPECT_EQ(meta->title, "127.0.0.1") << path;
  }
}

TEST_F(UrlPreviewTest, KeepsOnlyTheFirstBytesOfTheBody) {
  auto meta = fetch("/big");
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->title, "Big");
  // The description behind the cap is not seen, and the host replaces it.
  EXPECT_EQ(meta->description, "127.0.0.1");
}

// The transfer ends at the cap: an endless page costs the cap and what the sockets buffer, not
// what the time-out lets through.
TEST_F(UrlPreviewTest, AnEndlessBodyIsReadUpToTheCapOnly) {
  auto meta = fetch("/endless");
  ASSERT_TRUE(meta);
  // Stopping at the cap makes curl report a failed write; the client's capped flag is what lets
  // the kept bytes count as the body.
  EXPECT_EQ(meta->title, "Endless");
  EXPECT_LT(endless_sent_.load(), kPreviewBodyCapBytes + 32u * 1024 * 1024);
}

// A page's icon on the local network would be loaded by the page as soon as the card shows.
TEST_F(UrlPreviewTest, IconsOnTheLocalNetworkGiveWayToThePagesFavicon) {
  for (int icon = 0; icon < 5; ++icon) {
    auto meta = fetch("/icon/" + std::to_string(icon));
    ASSERT_TRUE(meta) << icon;
    // Only the icon is given up; the title from the same page stays.
    EXPECT_EQ(meta->title, "Icon") << icon;
    EXPECT_EQ(meta->icon_url, "http://127.0.0.1/favicon.ico") << icon;
  }
  // With the default reach the favicon of a local address is refused as well, which leaves no icon
  // at all.
  const net::PeerReach program;
  for (const char* address : {"http://127.0.0.1:9/", "http://10.0.0.1/", "http://localhost/",
                              "https://[fd00::1]/", "http://printer.local/"}) {
    auto meta = fetch_url_preview_blocking(address, program, {.timeout_ms = 2'000});
    ASSERT_TRUE(meta) << address;
    EXPECT_EQ(meta->icon_url, "") << address;
  }
}

TEST_F(UrlPreviewTest, BodiesAreReadAsUtf8WhateverTheCharset) {
  EXPECT_EQ(fetch("/utf8")->title, "中文 标题");
  // None of the four bytes fits its successor as UTF-8, so each becomes its own U+FFFD. The
  // charset in the header plays no part.
  EXPECT_EQ(fetch("/gbk")->title, "\uFFFD\uFFFD\uFFFD\uFFFD ok");
  EXPECT_EQ(fetch("/latin1")->title, "caf\uFFFD");
  auto gzip = fetch("/gzip");  // not decoded: the bytes hold no title
  ASSERT_TRUE(gzip);
  EXPECT_EQ(gzip->title, "127.0.0.1");
  EXPECT_EQ(fetch("/image")->title, "127.0.0.1");
}

TEST_F(UrlPreviewTest, UnreachableHostGivesTheFallbackOfTheFirstCandidate) {
  // The name ends in .invalid, a domain reserved so that it never resolves. The blanks around it
  // are trimmed, and the card belongs to the https candidate, the first of the two.
  auto meta = fetch_url_preview_blocking(" unreachable.invalid ", kTestReach);
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->href, "https://unreachable.invalid/");
  EXPECT_EQ(meta->title, "unreachable.invalid");
  EXPECT_EQ(meta->icon_url, "https://unreachable.invalid/favicon.ico");
  // Text that gives no candidate is an error, not a fallback card.
  EXPECT_EQ(fetch_url_preview_blocking("hello world", kTestReach).error().message, "invalid url");
}

// Local addresses get the card of an unreachable page, whether named in the message, reached
// by name or by a redirect; none is connected to (the literal ones never leave this machine).
TEST_F(UrlPreviewTest, LocalNetworkAddressesAreRefused) {
  const net::PeerReach program;
  // Link-local, private, unspecified and multicast addresses, in IPv4 and IPv6. Those with the
  // server's port would reach a live page if they were let through, so a refusal there cannot be
  // mistaken for a failed connection.
  for (const std::string& address :
       {std::string("http://169.254.169.254/latest/meta-data/"), std::string("http://10.0.0.1/"),
        std::string("http://192.168.1.1/"), std::string("http://[fc00::1]/"),
        std::string("http://0.0.0.0:") + std::to_string(server_.port()) + "/page",
        std::string("http://224.0.0.1/"), server_.url("/page"),
        "http://localhost:" + std::to_string(server_.port()) + "/page"}) {
    auto meta = fetch_url_preview_blocking(address, program, {.timeout_ms = 2'000});
    ASSERT_TRUE(meta) << address;
    EXPECT_EQ(meta->title, *WebUrl::parse(address)->host()) << address;
  }
  for (const char* path : {"/to-metadata", "/to-private"}) {
    auto meta = fetch(path);
    ASSERT_TRUE(meta) << path;
    EXPECT_EQ(meta->title, "127.0.0.1") << path;
    // When a later hop is refused, the card is that of the address first asked for; the redirect's
    // target does not show up in it.
    EXPECT_EQ(meta->href, server_.url(path)) << path;
  }
  std::lock_guard guard(mutex_);
  // Only /page fills headers_, so an empty set proves that none of the three addresses leading to
  // it was fetched.
  EXPECT_TRUE(headers_.empty()) << "the page was fetched from a refused address";
}

// A proxy resolves the names itself, so the host as written is checked before the request: a
// local one never reaches the proxy, a public one goes through it, redirects included.
class ProxiedPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A client sends a proxy the full address as the request target, so one catch-all route can
    // answer for any host and record what was asked. The names a.example and b.example need not
    // resolve.
    proxy_.server().Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      {
        // The inner scope lets go of the lock before the answer is built.
        std::lock_guard guard(mutex_);
        asked_.push_back(req.target);
      }
      if (req.target == "http://a.example/to-local") {
        return res.set_redirect("http://10.0.0.1/admin");
      }
      if (req.target == "http://a.example/to-b") return res.set_redirect("http://b.example/");
      res.set_content("<title>Proxied " + req.get_header_value("Host") + "</title>", "text/html");
    });
    proxy_.start();
    // The routes' settings decide alone: curl must not bypass the proxy by the environment's.
    ::setenv("no_proxy", "a.example,b.example", 1);
  }
  // The environment belongs to the whole process and would carry over into later tests.
  void TearDown() override { ::unsetenv("no_proxy"); }

  // The program's reach: the proxy is on loopback, but the user chose it.
  Result<UrlPreviewMeta> fetch(const std::string& url) {
    // The list of exceptions names just c.example, a host that no test here asks for, so the
    // requests for a.example and b.example have to go through the proxy.
    const net::PeerRoutes routes(
        net::PeerReach(), net::ProxySettings{.http = proxy_.url(""), .no_proxy = "c.example"}, {});
    return fetch_url_preview_blocking(url, routes, {.timeout_ms = 2'000});
  }

  // Returns a copy made under the lock, so the caller can compare it while the proxy is still
  // running.
  std::vector<std::string> asked() {
    std::lock_guard guard(mutex_);
    return asked_;
  }

  testing_support::LoopbackServer proxy_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
};

TEST_F(ProxiedPreviewTest, PublicHostsGoThroughTheProxyLocalOnesNowhere) {
  auto page = fetch("http://a.example/page");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->title, "Proxied a.example");
  auto hop = fetch("http://a.example/to-b");
  ASSERT_TRUE(hop);
  EXPECT_EQ(hop->title, "Proxied b.example");
  // The address after the redirect is the one shown, and that second request went through the
  // proxy as well.
  EXPECT_EQ(hop->href, "http://b.example/");
  auto to_local = fetch("http://a.example/to-local");
  ASSERT_TRUE(to_local);
  EXPECT_EQ(to_local->title, "a.example");
  EXPECT_EQ(asked(), (std::vector<std::string>{"http://a.example/page", "http://a.example/to-b",
                                               "http://b.example/", "http://a.example/to-local"}));

  for (const char* local : {"http://localhost/", "http://10.0.0.1/", "http://127.0.0.1:9/",
                            "http://[::1]/", "http://printer.local/"}) {
    auto meta = fetch(local);
    ASSERT_TRUE(meta) << local;
    EXPECT_EQ(meta->icon_url, "") << local;
  }
  // Still the four from above: the local hosts added none.
  EXPECT_EQ(asked().size(), 4u) << "a local address reached the proxy";
}

}  // namespace
}  // namespace velm::link_preview
