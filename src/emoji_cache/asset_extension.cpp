/*
 * Picks a file extension for an asset from three hints of falling reliability: its address, its
 * content type and its asset type. Each source has its own function that gives none when it has no
 * usable answer, and choose_asset_extension takes the first that has one.
 */
#include "emoji_cache/asset_extension.h"

#include <array>
#include <utility>

#include "emoji_cache/unicode_text.h"

namespace velm::emoji_cache {
namespace {

constexpr std::size_t kMinExtensionChars = 2;
constexpr std::size_t kMaxExtensionChars = 8;

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// "a/smile.PNG?v=2" gives "png". In "x.com/img" the last dot is in the host, so the candidate is
// "com/img", which the slash rules out. The result need not be an image type: "a/page.php" gives
// "php".
std::optional<std::string> extension_from_url(std::string_view url) {
  std::string_view before_query = url.substr(0, url.find('?'));
  std::size_t dot = before_query.rfind('.');
  std::string_view candidate =
      dot == std::string_view::npos ? before_query : before_query.substr(dot + 1);
  std::string extension = lower_ascii(text::trim(candidate));
  if (extension.size() < kMinExtensionChars || extension.size() > kMaxExtensionChars) {
    return std::nullopt;
  }
  for (char c : extension) {
    if (!is_ascii_alnum(c)) return std::nullopt;
  }
  return extension;
}

std::optional<std::string> extension_from_content_type(std::string_view content_type) {
  // Several types share an extension, so the type cannot be recovered from the result.
  static constexpr auto kTypes = std::to_array<std::pair<std::string_view, std::string_view>>({
      {"image/png", "png"},
      {"image/apng", "png"},
      {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},
      {"image/gif", "gif"},
      {"image/webp", "webp"},
      {"image/svg+xml", "svg"},
  });
  std::string type = lower_ascii(text::trim(content_type));
  for (const auto& [name, extension] : kTypes) {
    if (type == name) return std::string(extension);
  }
  return std::nullopt;
}

std::optional<std::string> extension_from_asset_type(std::string_view asset_type) {
  // Order matters: "sticker_gif_png" is a png.
  static constexpr auto kHints = std::to_array<std::pair<std::string_view, std::string_view>>({
      {"webp", "webp"},
      {"png", "png"},
      {"jpeg", "jpg"},
      {"jpg", "jpg"},
      {"gif", "gif"},
  });
  // Lower-casing first lets the lower-case hints match in any case; a hint may stand anywhere in
  // the text, so "Sticker_JPEG" gives "jpg".
  std::string type = lower_ascii(text::trim(asset_type));
  for (const auto& [hint, extension] : kHints) {
    if (type.find(hint) != std::string::npos) return std::string(extension);
  }
  return std::nullopt;
}

// A well-formed extension in the address wins even when the content type disagrees: "a.gif" served
// as "image/png" stays "gif".
std::string choose_asset_extension(std::string_view url, std::string_view content_type,
                                   std::string_view asset_type) {
  if (auto extension = extension_from_url(url)) return *extension;
  if (auto extension = extension_from_content_type(content_type)) return *extension;
  if (auto extension = extension_from_asset_type(asset_type)) return *extension;
  return "img";
}

}  // namespace velm::emoji_cache
