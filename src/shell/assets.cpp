/*
 * Looks up front-end files in a table of Brotli streams and turns request paths into servable
 * content. A request is first reduced to a table key, then tried with several fallbacks. Each
 * attempt goes through the provider's get, which for the embedded table means a perfect-hash
 * lookup and a fresh decompression. The key that matched travels with the content and decides its
 * MIME type. The table also gathers the script hashes that a page's content policy needs.
 */
#include "shell/assets.h"

#include <array>
#include <cctype>

#include <brotli/decode.h>

#include "shell/log.h"
#include "shell/percent_decode.h"

namespace velm::shell {
namespace {

constexpr std::size_t kBrotliBuffer = 4096;
constexpr std::string_view kShellTarget = "velm_shell";

// Answers the matching index plus one, dressed as a pointer, so that entry 0 differs from "not
// found". The result must never be dereferenced; callers subtract one to get the index back.
const void* find_in(const PerfectHashMap& map, std::size_t entries, std::string_view path,
                    const std::function<std::string_view(std::size_t)>& path_at) {
  // An empty map is answered here, so the hash is only computed with at least one displacement and
  // one entry.
  if (map.displacements.empty() || entries == 0) return nullptr;
  std::size_t index = displaced_index(hash_parts(map.key, path), map.displacements, entries);
  // A perfect hash gives unknown paths a slot too, so the stored path has to be compared before
  // the slot counts as a match.
  return path_at(index) == path ? reinterpret_cast<const void*>(index + 1) : nullptr;
}

}  // namespace

// Only the spans are kept, so the tables behind them must outlive this object. Each map must have
// been built for its own list, because the index it yields is used directly as a position in that
// list.
EmbeddedAssetTable::EmbeddedAssetTable(PerfectHashMap files_map,
                                       std::span<const EmbeddedFile> files,
                                       std::span<const std::string_view> script_hashes,
                                       PerfectHashMap pages_map, std::span<const PageHashes> pages,
                                       bool compiles_strings)
    : files_map_(files_map),
      files_(files),
      script_hashes_(script_hashes),
      pages_map_(pages_map),
      pages_(pages),
      compiles_strings_(compiles_strings) {}

const EmbeddedFile* EmbeddedAssetTable::find(std::string_view path) const {
  const void* slot =
      find_in(files_map_, files_.size(), path, [this](std::size_t i) { return files_[i].path; });
  return slot ? &files_[reinterpret_cast<std::size_t>(slot) - 1] : nullptr;
}

// A stream that fails to decode gives the same empty answer as an unknown path, so serve_asset
// moves on to its next fallback in both cases.
std::optional<Bytes> EmbeddedAssetTable::get(std::string_view path) const {
  const EmbeddedFile* file = find(path);
  if (file == nullptr) return std::nullopt;
  return brotli_decompress(file->brotli);
}

void EmbeddedAssetTable::for_each(
    const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const {
  for (const EmbeddedFile& file : files_) visit(file.path, file.brotli);
}

// The table-wide hashes come first for every page, followed by the page's own. A page without an
// entry still gets the table-wide ones. Duplicates are kept.
std::vector<CspHash> EmbeddedAssetTable::page_hashes(std::string_view page_path) const {
  std::vector<CspHash> hashes;
  for (std::string_view hash : script_hashes_) {
    hashes.push_back({CspHash::Kind::Script, std::string(hash)});
  }
  const void* slot = find_in(pages_map_, pages_.size(), page_path,
                             [this](std::size_t i) { return pages_[i].page; });
  if (slot) {
    for (std::string_view hash : pages_[reinterpret_cast<std::size_t>(slot) - 1].hashes) {
      hashes.push_back({CspHash::Kind::Script, std::string(hash)});
    }
  }
  return hashes;
}

std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  Bytes out;
  // The compressed size is only a first guess; the vector grows as output arrives.
  out.reserve(stream.size());
  std::array<std::uint8_t, kBrotliBuffer> buffer{};
  std::size_t offset = 0;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    // Input is fed in pieces of at most one buffer: a stream of 10000 bytes goes in as 4096, 4096
    // and 1808.
    std::size_t chunk = std::min(kBrotliBuffer, stream.size() - offset);
    const std::uint8_t* next_in = stream.data() + offset;
    std::size_t available_in = chunk;
    // One piece of input can expand to many buffers of output, so the decoder is called again,
    // with an emptied buffer, until it stops asking for room.
    do {
      std::uint8_t* next_out = buffer.data();
      std::size_t available_out = buffer.size();
      result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                             &next_out, nullptr);
      out.insert(out.end(), buffer.data(), next_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    // Advances by what the decoder consumed, which can be less than the piece offered.
    offset += chunk - available_in;
    // Ends on success, on an error, or when the input runs out. A truncated or empty stream leaves
    // the result at "needs more input", which the check after the loop turns into nothing.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT || offset >= stream.size()) break;
  }
  BrotliDecoderDestroyInstance(state);
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::string asset_key_for_request(std::string_view request_path) {
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the file
  // name.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = percent_decode(path);
  std::string_view rest = decoded;
  // Both "/" and an empty path arrive here empty and name the start page.
  if (rest.empty()) return "/index.html";
  if (rest.starts_with('/')) rest.remove_prefix(1);

  std::string key;
  std::size_t start = 0;
  // Rebuilds the key with one slash before each segment, treating backslashes as separators and
  // dropping empty segments: "/a//b\c" becomes "/a/b/c". When start equals the size, one last pass
  // finds an empty segment and ends the loop.
  while (start <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = rest.size();
    if (end > start) {
      key += '/';
      key.append(rest.substr(start, end - start));
    }
    start = end + 1;
  }
  // A path of slashes alone, such as "//", leaves no segments and becomes "/".
  return key.empty() ? "/" : key;
}

std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path) {
  std::string key = asset_key_for_request(request_path);
  // Pairs the content with the key that was found, not the one requested, so the MIME type and the
  // page's hashes match the file really sent.
  auto answer = [&](std::string found_key, Bytes content) {
    std::string mime = mime_type_for(found_key);
    return ServedAsset{std::move(found_key), std::move(content), std::move(mime)};
  };
  // For "/about" the order is "/about", "/about.html", "/about/index.html", then "/index.html".
  // The last step means that unknown paths, even one like "/x.png", receive the start page as
  // text/html.
  if (auto content = assets.get(key)) return answer(key, std::move(*content));
  log::at(log::Level::Debug, kShellTarget, "Asset `{}` not found; fallback to {}.html", key, key);
  if (auto content = assets.get(key + ".html")) return answer(key + ".html", std::move(*content));
  log::at(log::Level::Debug, kShellTarget, "Asset `{}` not found; fallback to {}/index.html", key,
          key);
  if (auto content = assets.get(key + "/index.html")) {
    return answer(key + "/index.html", std::move(*content));
  }
  log::at(log::Level::Debug, kShellTarget, "Asset `{}` not found; fallback to index.html", key);
  if (auto content = assets.get("/index.html")) return answer("/index.html", std::move(*content));
  log::at(log::Level::Error, kShellTarget, "asset `{}` not found and no index.html to fall back to",
          key);
  return std::nullopt;
}

std::string mime_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr std::array<Kind, 23> kinds{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".ogg", "audio/ogg"},
      {".mp4", "video/mp4"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  std::string lower;
  lower.reserve(path.size());
  for (char c : path)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  // Each extension holds a single dot, at its start, so at most one can match and the table's
  // order does not matter. Letter case is ignored: "/A.PNG" is image/png.
  for (const Kind& kind : kinds) {
    if (std::string_view(lower).ends_with(kind.extension)) return std::string(kind.mime);
  }
  return "application/octet-stream";
}

}  // namespace velm::shell
