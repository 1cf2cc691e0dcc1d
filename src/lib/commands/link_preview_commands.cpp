#include "lib/commands/link_preview_commands.h"

#include "emoji_cache/unicode_text.h"
#include "lib/commands/peer_reach_of.h"
#include "lib/link_preview/url_preview.h"

namespace velm::commands {

// Runs on the runtime's network pool (see the command table), so the fetch runs right here.
Result<Json> fetch_url_preview_meta(const CommandCall& call) {
  auto url = call.args.text("url");
  if (!url) return std::unexpected(url.error());
  auto meta =
      link_preview::fetch_url_preview_blocking(text::trim(*url), preview_routes_of(call.app));
  if (!meta) return std::unexpected(meta.error());
  return link_preview::to_json(*meta);
}

}  // namespace velm::commands
