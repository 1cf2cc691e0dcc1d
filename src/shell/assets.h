#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/perfect_hash.h"

namespace velm::shell {

using Bytes = std::vector<std::uint8_t>;

struct CspHash {
  enum class Kind { Script, Style };
  Kind kind;
  std::string value;  // "'sha256-…'"
};

// Where the pages' files come from.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup() {}
  // A fresh copy of the file's content, or nothing.
  virtual std::optional<Bytes> get(std::string_view path) const = 0;
  // Every (path, stored bytes) pair in table order, without decompressing.
  virtual void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit) const = 0;
  virtual std::vector<CspHash> page_hashes(std::string_view page_path) const = 0;
  // Whether a script among the files compiles source text at run time (a vendor runtime's
  // generated glue), which the pages' policy must then allow.
  virtual bool scripts_compile_strings() const { return false; }
};

struct EmbeddedFile {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

struct PerfectHashMap {
  std::uint64_t key = 0;
  std::span<const Displacement> displacements;
};

struct PageHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The front end compiled into the program: a perfect-hash map from path to a Brotli stream,
// the script hashes, and a per-page hash map (empty for a build without inline scripts).
class EmbeddedAssetTable final : public AssetProvider {
 public:
  EmbeddedAssetTable(PerfectHashMap files_map, std::span<const EmbeddedFile> files,
                     std::span<const std::string_view> script_hashes, PerfectHashMap pages_map = {},
                     std::span<const PageHashes> pages = {}, bool compiles_strings = false);

  std::optional<Bytes> get(std::string_view path) const override;
  void for_each(const std::function<void(std::string_view, std::span<const std::uint8_t>)>& visit)
      const override;
  std::vector<CspHash> page_hashes(std::string_view page_path) const override;
  bool scripts_compile_strings() const override { return compiles_strings_; }

  std::size_t size() const { return files_.size(); }

 private:
  const EmbeddedFile* find(std::string_view path) const;

  PerfectHashMap files_map_;
  std::span<const EmbeddedFile> files_;
  std::span<const std::string_view> script_hashes_;
  PerfectHashMap pages_map_;
  std::span<const PageHashes> pages_;
  bool compiles_strings_;
};

// Decompresses one Brotli stream through 4 KiB buffers; nothing on a decoding error.
std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stream);

struct ServedAsset {
  std::string key;
  Bytes content;
  std::string mime_type;
};

// Turns a request path (the URL's path, possibly with a query) into a table key and serves it
// with the fallbacks "{key}.html", "{key}/index.html" and "/index.html". Nothing when even the
// page is missing.
std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view request_path);

// The table key a request path maps to, before the fallbacks.
std::string asset_key_for_request(std::string_view request_path);

std::string mime_type_for(std::string_view path);

}  // namespace velm::shell
