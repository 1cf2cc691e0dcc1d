/*
 * Turns the cache's results into JSON answers, with every path passed through one helper so that
 * the text placed in an answer is valid UTF-8.
 */
#include "emoji_cache/cache_answers.h"

#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {

std::string path_text(const std::filesystem::path& path) {
  return text::to_valid_utf8(path.string());
}

Json to_json(const CachedEmojiAsset& asset) {
  Json answer = Json::object();
  answer["filePath"] = path_text(asset.file);
  // The member is present even without a preview and then holds null.
  answer["previewFilePath"] = asset.preview ? Json(path_text(*asset.preview)) : Json(nullptr);
  return answer;
}

Json to_json(const std::optional<CachedEmojiAsset>& asset) {
  return asset ? to_json(*asset) : Json(nullptr);
}

Json to_json(const EmojiCacheStats& stats) {
  Json answer = Json::object();
  answer["rootDir"] = path_text(stats.root);
  answer["totalBytes"] = stats.total_bytes;
  answer["assetCount"] = stats.asset_count;
  answer["packCount"] = stats.pack_count;
  return answer;
}

}  // namespace velm::emoji_cache
