/*
 * Builds the response headers for the application's pages, above all their
 * Content-Security-Policy. The policy admits inline scripts by hash, using the values the asset
 * provider holds for the served page. The scanner here produces hashes in that same quoted form
 * from a page's HTML, skipping scripts that load from a src.
 */
#include "shell/content_policy.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "shell/permissions.h"

namespace velm::shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Whether a start tag's attribute text names a src attribute.
bool names_src(std::string_view attributes) {
  std::string text = lower(attributes);
  for (std::size_t at = text.find("src"); at != std::string::npos; at = text.find("src", at + 3)) {
    // The name must stand alone, so "data-src" and "srcset" do not count.
    bool starts = at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1]));
    std::size_t after = at + 3;
    bool ends = after == text.size() || text[after] == '=' || text[after] == '/' ||
                std::isspace(static_cast<unsigned char>(text[after]));
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace

std::string script_hash_source(std::string_view script) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(script.data(), script.size(), digest, &length, EVP_sha256(), nullptr);
  // Base64 turns the 32-byte digest into 4 * ((32 + 2) / 3) = 44 characters. The extra byte takes
  // the terminating NUL that EVP_EncodeBlock writes, and the resize drops it again.
  std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()), digest,
                                static_cast<int>(length));
  encoded.resize(static_cast<std::size_t>(written));
  return "'sha256-" + encoded + "'";
}

std::vector<std::string> inline_script_hashes(std::string_view html) {
  // Lowering keeps every byte's position, so offsets found in this copy also index the original,
  // whose exact text must be hashed.
  const std::string text = lower(html);
  std::vector<std::string> hashes;
  std::size_t at = 0;
  while ((at = text.find("<script", at)) != std::string::npos) {
    std::size_t name_end = at + 7;
    // Skips longer tag names that merely begin with "script".
    if (name_end < text.size() && text[name_end] != '>' && text[name_end] != '/' &&
        !std::isspace(static_cast<unsigned char>(text[name_end]))) {
      at = name_end;
      continue;
    }
    std::size_t tag_end = text.find('>', name_end);
    if (tag_end == std::string::npos) break;
    std::size_t close = text.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!names_src(html.substr(name_end, tag_end - name_end))) {
      // Whitespace and line breaks inside the element count: changing one changes the hash.
      hashes.push_back(script_hash_source(html.substr(tag_end + 1, close - tag_end - 1)));
    }
    // Resuming behind the closing tag's name keeps a "<script" inside the script's text from being
    // taken for a tag.
    at = close + 8;
  }
  return hashes;
}

std::string content_security_policy(std::span<const CspHash> hashes, bool compiles_strings) {
  // 'wasm-unsafe-eval' allows compiling WebAssembly but not JavaScript text, which needs the
  // separate 'unsafe-eval'.
  std::string scripts = "script-src 'self' 'wasm-unsafe-eval'";
  if (compiles_strings) scripts += " 'unsafe-eval'";
  for (const CspHash& hash : hashes) {
    if (hash.kind == CspHash::Kind::Script) scripts += " " + hash.value;
  }
  // Styles stay open to inline text: the views bind style attributes, and a hash beside
  // 'unsafe-inline' would switch it off.
  return "default-src 'self'; " + scripts +
         "; style-src 'self' 'unsafe-inline'"
         "; img-src 'self' data: blob: http: https:"
         "; media-src 'self' data: blob: http: https:"
         "; font-src 'self' data:"
         "; connect-src 'self' data: blob: http: https: ws: wss:"
         "; worker-src 'self' blob:"
         "; frame-src http: https:"
         "; object-src 'none'; base-uri 'none'; frame-ancestors 'none'";
}

// Expects the key serve_asset answered with, not the requested path; otherwise a page reached
// through a fallback would miss its own hashes and its inline scripts would be blocked.
std::vector<HeaderField> app_response_headers(const AssetProvider& assets,
                                              std::string_view served_key) {
  return {
      {"Access-Control-Allow-Origin", std::string(kAppOrigin)},
      {"Cache-Control", "no-store"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       content_security_policy(assets.page_hashes(served_key), assets.scripts_compile_strings())},
  };
}

}  // namespace velm::shell
