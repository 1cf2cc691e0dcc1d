#include "config/embedded_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>

namespace velm::config {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(VELM_FIXTURE_DIST);

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string csp_hash(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(content.data(), content.size(), digest, &length, EVP_sha256(), nullptr);
  std::string encoded(64, '\0');
  encoded.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest, length));
  return "'sha256-" + encoded + "'";
}

TEST(EmbeddedAssetsTest, EveryFileOfTheBuildFolderRoundTrips) {
  shell::EmbeddedAssetTable table = embedded_asset_table();
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture)) {
    if (!entry.is_regular_file()) continue;
    ++count;
    std::string key = "/" + fs::relative(entry.path(), kFixture).generic_string();
    auto content = table.get(key);
    ASSERT_TRUE(content) << key;
    EXPECT_EQ(std::string(content->begin(), content->end()), read(entry.path())) << key;
  }
  EXPECT_EQ(table.size(), count);
}

// The script files in case-insensitive path order, then the page's own inline scripts.
TEST(EmbeddedAssetsTest, ScriptHashesInCaseInsensitivePathOrderThenThePagesInlineScripts) {
  shell::EmbeddedAssetTable table = embedded_asset_table();
  auto hashes = table.page_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 3u);
  EXPECT_EQ(hashes[0].value, csp_hash(read(kFixture / "assets/app-fixture.js")));
  EXPECT_EQ(hashes[1].value, csp_hash(read(kFixture / "assets/Chunk-Upper.js")));
  EXPECT_EQ(hashes[0].value.size(), 53u);
  const std::string page = read(kFixture / "index.html");
  const std::size_t open = page.find("<script>") + 8;
  EXPECT_EQ(hashes[2].value, csp_hash(page.substr(open, page.find("</script>") - open)));
  EXPECT_EQ(table.page_hashes("/other").size(), 2u);
  EXPECT_FALSE(table.scripts_compile_strings());
}

TEST(EmbeddedAssetsTest, ServesThePageForUnknownPaths) {
  shell::EmbeddedAssetTable table = embedded_asset_table();
  auto served = shell::serve_asset(table, "/?registerPopup=1");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, "/index.html");
  EXPECT_EQ(served->mime_type, "text/html");
  EXPECT_EQ(std::string(served->content.begin(), served->content.end()),
            read(kFixture / "index.html"));
}

}  // namespace
}  // namespace velm::config
