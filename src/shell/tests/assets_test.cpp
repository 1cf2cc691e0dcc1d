/*
 * Tests the path from a perfect hash through the embedded table to the file served for a request.
 * A fixture compresses a small site and lays it out in the slot order the hash dictates, so
 * lookups run against a table of realistic shape. Exact lookup, request path resolution, Brotli
 * decoding and MIME types are then checked separately.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <map>

namespace velm::shell {
namespace {

Bytes compress(std::string_view text) {
  Bytes out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // size goes in as the buffer's capacity and comes back as the number of bytes written, which the
  // resize below trims to.
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        out.data());
  out.resize(size);
  return out;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A table built the way the generator builds it, from path → content.
class TableFixture {
 public:
  // Lookup computes a slot from the path, so path and content must both sit at slot_of[i] for key
  // i. The map supplies distinct keys, as choose_perfect_hash requires.
  explicit TableFixture(std::map<std::string, std::string> files) {
    std::vector<std::string> keys;
    for (const auto& [path, content] : files) keys.push_back(path);
    hash_ = *choose_perfect_hash(keys);
    stored_.resize(keys.size());
    paths_.resize(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      paths_[hash_.slot_of[i]] = keys[i];
      stored_[hash_.slot_of[i]] = compress(files[keys[i]]);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) entries_.push_back({paths_[i], stored_[i]});
  }

  EmbeddedAssetTable table() const {
    return EmbeddedAssetTable({hash_.key, hash_.displacements}, entries_, {});
  }
  // Finds the slot by comparing paths, without the hash, so a test can replace the stored bytes.
  // Call refresh afterwards, because entries_ was filled from the earlier bytes.
  Bytes& stored(std::string_view path) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (paths_[i] == path) return stored_[i];
    }
    throw std::out_of_range("no such path");
  }
  void refresh() {
    entries_.clear();
    for (std::size_t i = 0; i < paths_.size(); ++i) entries_.push_back({paths_[i], stored_[i]});
  }

 private:
  PerfectHash hash_;
  std::vector<std::string> paths_;
  std::vector<Bytes> stored_;
  std::vector<EmbeddedFile> entries_;
};

// "/about.html" and "/docs/index.html" are there so that requests without an extension or ending
// in a slash have something to resolve to. "/fonts/" deliberately has no index page.
TableFixture sample_site() {
  return TableFixture({{"/index.html", "<html>page</html>"},
                       {"/favicon.png", "png"},
                       {"/assets/app-x.js", "console.log(1)"},
                       {"/emoji_default/72-72/0061.png", "emoji"},
                       {"/fonts/a_b.woff2", "font"},
                       {"/about.html", "about"},
                       {"/docs/index.html", "docs"}});
}

TEST(PerfectHashTest, EveryKeyGetsItsOwnSlot) {
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
  auto hash = choose_perfect_hash(keys);
  ASSERT_TRUE(hash);
  // The set drops duplicates, so equal sizes mean that no two of the 500 keys share a slot.
  std::set<std::size_t> slots(hash->slot_of.begin(), hash->slot_of.end());
  EXPECT_EQ(slots.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Recomputes the slot from key and displacements alone, as a lookup must, since slot_of exists
    // only while building.
    EXPECT_EQ(displaced_index(hash_parts(hash->key, keys[i]), hash->displacements, keys.size()),
              hash->slot_of[i]);
  }
}

TEST(EmbeddedAssetTableTest, GetsFilesByExactPath) {
  TableFixture fixture = sample_site();
  EmbeddedAssetTable table = fixture.table();
  EXPECT_EQ(text_of(*table.get("/assets/app-x.js")), "console.log(1)");
  // The table itself neither folds case nor adds a leading slash; tidying a request path is left
  // to serve_asset.
  EXPECT_FALSE(table.get("/ASSETS/app-x.js"));
  EXPECT_FALSE(table.get("assets/app-x.js"));
  EXPECT_FALSE(table.get("/missing"));
}

TEST(EmbeddedAssetTableTest, UndecodableStreamAnswersNothing) {
  TableFixture fixture = sample_site();
  // The path still hashes to its slot, so only the decoding can fail here.
  fixture.stored("/favicon.png") = Bytes{0x12, 0x34, 0x56};
  fixture.refresh();
  EXPECT_FALSE(fixture.table().get("/favicon.png"));
}

TEST(BrotliTest, DecodesStreamsLargerThanTheBuffers) {
  std::string big;
  // The numbers stay below 10007 and start 0, 7919, 5831, giving the text "079195831...". With at
  // least one digit each, the result is over 100000 characters long.
  for (int i = 0; i < 100000; ++i) big += std::to_string(i * 7919 % 10007);
  auto decoded = brotli_decompress(compress(big));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(text_of(*decoded), big);
}

struct RequestCase {
  const char* request;
  const char* served_key;
};

class ServeAssetTest : public testing::TestWithParam<RequestCase> {};

TEST_P(ServeAssetTest, ResolvesRequestPaths) {
  TableFixture fixture = sample_site();
  EmbeddedAssetTable table = fixture.table();
  auto served = serve_asset(table, GetParam().request);
  ASSERT_TRUE(served) << GetParam().request;
  EXPECT_EQ(served->key, GetParam().served_key) << GetParam().request;
}

// Unknown paths end at "/index.html", and so does a path that differs only in case. Query and
// fragment are cut off, "%5F" is decoded to an underscore, and doubled or backward slashes are
// normalised. The cases are named by index because request texts contain characters that test
// names may not.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAssetTest,
    testing::Values(RequestCase{"/", "/index.html"}, RequestCase{"", "/index.html"},
                    RequestCase{"/?settingsPopup=1", "/index.html"},
                    RequestCase{"/index.html#x", "/index.html"},
                    RequestCase{"/assets/app-x.js", "/assets/app-x.js"},
                    RequestCase{"/Assets/app-x.js", "/index.html"},
                    RequestCase{"/emoji_default/72-72/062.png", "/index.html"},
                    RequestCase{"/emoji_default/72-72/0061.png", "/emoji_default/72-72/0061.png"},
                    RequestCase{"/fonts/", "/index.html"},
                    RequestCase{"/fonts/a%5Fb.woff2", "/fonts/a_b.woff2"},
                    RequestCase{"/about", "/about.html"}, RequestCase{"/docs/", "/docs/index.html"},
                    RequestCase{"//assets\\app-x.js", "/assets/app-x.js"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Without "/index.html" the last fallback is missing too, so the answer is empty.
TEST(ServeAssetTest, NoPageToFallBackTo) {
  TableFixture fixture(std::map<std::string, std::string>{{"/a.js", "a"}});
  EmbeddedAssetTable table = fixture.table();
  EXPECT_FALSE(serve_asset(table, "/missing"));
}

TEST(MimeTypeTest, ByExtension) {
  EXPECT_EQ(mime_type_for("/index.html"), "text/html");
  // The upper-case extension checks that case does not matter here, unlike in asset paths.
  EXPECT_EQ(mime_type_for("/assets/app-x.JS"), "text/javascript");
  EXPECT_EQ(mime_type_for("/fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(mime_type_for("/lottie/loader.json"), "application/json");
  EXPECT_EQ(mime_type_for("/assets/asset-x.mp4"), "video/mp4");
  EXPECT_EQ(mime_type_for("/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace velm::shell
