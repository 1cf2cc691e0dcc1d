/*
 * Turns the record kept beside each cached asset into JSON and back, and stores it in the pack's
 * directory. Reading treats an absent, unreadable or malformed record alike, as none, while
 * writing reports why it failed. Parsing is strict about the four text fields and lenient about
 * the size.
 */
#include "emoji_cache/asset_meta.h"

#include <array>
#include <map>

#include "emoji_cache/atomic_file.h"
#include "emoji_cache/key_files.h"
#include "shell/json.h"

namespace velm::emoji_cache {
namespace {

// The order must match the one in fields(), because parsing pairs the two by index, and the array
// form of the record has nothing but position to tell its values apart.
constexpr std::array<std::string_view, 4> kKeys = {"hash", "source_url", "file_name",
                                                   "preview_file_name"};

// The pointers lead into the given record and are valid only as long as it lives.
std::array<std::string*, 4> fields(EmojiAssetMeta& meta) {
  return {&meta.hash, &meta.source_url, &meta.file_name, &meta.preview_file_name};
}

}  // namespace

Result<std::string> serialize_emoji_asset_meta(const EmojiAssetMeta& meta) {
  Json record = Json::object();
  record["hash"] = meta.hash;
  record["source_url"] = meta.source_url;
  record["file_name"] = meta.file_name;
  record["preview_file_name"] = meta.preview_file_name;
  if (meta.byte_size) record["byte_size"] = *meta.byte_size;
  // dump throws when a string is not valid UTF-8, which can happen with text taken from outside.
  try {
    return record.dump();
  } catch (const Json::exception& e) {
    return fail("serialize emoji cache meta failed: {}", e.what());
  }
}

std::optional<EmojiAssetMeta> parse_emoji_asset_meta(std::string_view text) {
  // The parser keeps the last of repeated keys, so top-level keys are counted as they come.
  std::map<std::string, int, std::less<>> seen;
  Json::parser_callback_t count_keys = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the outermost object, so a "hash" inside a nested value is not counted.
    if (depth == 1 && event == Json::parse_event_t::key) ++seen[parsed.get<std::string>()];
    return true;
  };
  // With exceptions off, bad JSON comes back as a discarded value.
  Json parsed = Json::parse(text, count_keys, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  EmojiAssetMeta meta;
  auto targets = fields(meta);
  // The array form has no place for a size, so byte_size stays empty.
  if (parsed.is_array()) {
    if (parsed.size() != kKeys.size()) return std::nullopt;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (!parsed[i].is_string()) return std::nullopt;
      *targets[i] = parsed[i].get<std::string>();
    }
    return meta;
  }
  if (!parsed.is_object()) return std::nullopt;
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    auto count = seen.find(kKeys[i]);
    // A missing key and a repeated one both reject the record: two "hash" entries give a count of
    // 2. Passing this test also means that the lookup below finds the key and does not insert a
    // null.
    if (count == seen.end() || count->second != 1) return std::nullopt;
    const Json& value = parsed[std::string(kKeys[i])];
    if (!value.is_string()) return std::nullopt;
    *targets[i] = value.get<std::string>();
  }
  // A negative or non-numeric size is ignored and leaves the field empty, without rejecting the
  // record.
  if (auto size = parsed.find("byte_size"); size != parsed.end() && size->is_number_unsigned()) {
    meta.byte_size = size->get<std::uint64_t>();
  }
  return meta;
}

std::optional<EmojiAssetMeta> read_emoji_asset_meta(const std::filesystem::path& pack_dir,
                                                    std::string_view key) {
  auto text = read_whole_file(pack_dir / meta_file_name(key));
  if (!text) return std::nullopt;
  return parse_emoji_asset_meta(*text);
}

Status write_emoji_asset_meta(const std::filesystem::path& pack_dir, std::string_view key,
                              const EmojiAssetMeta& meta) {
  auto text = serialize_emoji_asset_meta(meta);
  if (!text) return std::unexpected(text.error());
  // Only a view of the serialized text, which must stay alive until the write is done.
  std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(text->data()),
                                       text->size());
  auto written = write_file_atomically(pack_dir / meta_file_name(key), bytes);
  if (!written) return fail("write emoji cache meta failed: {}", written.error().message);
  return ok();
}

}  // namespace velm::emoji_cache
