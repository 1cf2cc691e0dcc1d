#include "lib/commands/link_preview_commands.h"

#include <exception>

#include "emoji_cache/unicode_text.h"
#include "lib/link_preview/url_preview.h"

namespace velm::commands {

Result<Json> fetch_url_preview_meta(const CommandCall& call) {
  auto url = call.args.text("url");
  if (!url) return std::unexpected(url.error());
  std::string address(text::trim(*url));
  Result<link_preview::UrlPreviewMeta> meta = [&]() -> Result<link_preview::UrlPreviewMeta> {
    try {
      return call.app.runtime()
          .spawn_blocking([address = std::move(address)] {
            return link_preview::fetch_url_preview_blocking(address);
          })
          .get();
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }();
  if (!meta) return std::unexpected(meta.error());
  return link_preview::to_json(*meta);
}

}  // namespace velm::commands
