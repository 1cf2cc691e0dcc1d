// Build-time generator of the embedded front end: compresses every file of the build folder
// with Brotli, hashes the scripts for the content-security policy and chooses the perfect hash
// of the path table. Writes a blob, an assembler file that embeds it and the C++ table.
//
//   velm_asset_gen <dist-folder> <output-folder>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <fmt/format.h>

#include "shell/content_policy.h"
#include "shell/perfect_hash.h"

namespace fs = std::filesystem;

namespace {

struct SourceFile {
  std::string path;  // "/assets/app-….js"
  std::string content;
  std::string brotli;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string brotli_compress(const std::string& content) {
  std::string out(BrotliEncoderMaxCompressedSize(content.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             content.size(), reinterpret_cast<const uint8_t*>(content.data()),
                             &size, reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      out += fmt::format("\\x{:02x}\"\"", c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The per-page map: every HTML page with inline scripts, under a perfect hash of its own.
std::string page_hash_map(const std::vector<SourceFile>& files) {
  struct Page {
    std::string path;
    std::vector<std::string> hashes;
  };
  std::vector<Page> pages;
  for (const SourceFile& file : files) {
    if (!lower(file.path).ends_with(".html")) continue;
    auto hashes = velm::shell::inline_script_hashes(file.content);
    if (!hashes.empty()) pages.push_back({file.path, std::move(hashes)});
  }
  std::string table;
  std::optional<velm::shell::PerfectHash> hash;
  if (!pages.empty()) {
    std::vector<std::string> keys;
    for (const Page& page : pages) keys.push_back(page.path);
    hash = velm::shell::choose_perfect_hash(keys);
    if (!hash) throw std::runtime_error("no perfect hash found for the page set");
  }
  std::vector<const Page*> slots(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) slots[hash->slot_of[i]] = &pages[i];
  for (std::size_t i = 0; i < slots.size(); ++i) {
    table += fmt::format("constexpr std::array<std::string_view, {}> kPageHashes{}{{{{\n",
                         slots[i]->hashes.size(), i);
    for (const std::string& source : slots[i]->hashes)
      table += fmt::format("    \"{}\",\n", source);
    table += "}};\n";
  }
  table += fmt::format("constexpr std::uint64_t kPagesHashKey = {}ULL;\n", hash ? hash->key : 0);
  std::size_t pairs = hash ? hash->displacements.size() : 0;
  table +=
      fmt::format("constexpr std::array<shell::Displacement, {}> kPagesDisplacements{{{{\n", pairs);
  if (hash) {
    for (const auto& [d1, d2] : hash->displacements)
      table += fmt::format("    {{{}, {}}},\n", d1, d2);
  }
  table += "}};\n";
  table += fmt::format("const std::array<shell::PageHashes, {}> kPages{{{{\n", slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    table += fmt::format("    {{{}, kPageHashes{}}},\n", cpp_string(slots[i]->path), i);
  }
  table += "}};\n\n";
  return table;
}

// Generated glue of a vendor runtime (embind) builds its functions from source text.
bool compiles_strings_at_run_time(const SourceFile& script) {
  return script.content.find("new Function(") != std::string::npos;
}

void write_if_changed(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && read_file(path) == content) return;
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: velm_asset_gen <dist-folder> <output-folder>\n";
    return 2;
  }
  const fs::path dist = argv[1];
  const fs::path out = argv[2];
  try {
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(dist)) {
      if (!entry.is_regular_file()) continue;
      std::string relative = fs::relative(entry.path(), dist).generic_string();
      SourceFile file{"/" + relative, read_file(entry.path()), {}};
      file.brotli = brotli_compress(file.content);
      files.push_back(std::move(file));
    }
    std::ranges::sort(files, {}, &SourceFile::path);
    if (files.empty()) throw std::runtime_error("the build folder holds no files");

    std::vector<std::string> keys;
    for (const auto& file : files) keys.push_back(file.path);
    auto hash = velm::shell::choose_perfect_hash(keys);
    if (!hash) throw std::runtime_error("no perfect hash found for the file set");

    std::vector<const SourceFile*> slots(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) slots[hash->slot_of[i]] = &files[i];

    fs::create_directories(out);
    std::string blob;
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const SourceFile* file : slots) {
      spans.emplace_back(blob.size(), file->brotli.size());
      blob += file->brotli;
    }
    write_if_changed(out / "embedded_assets.bin", blob);
    write_if_changed(out / "embedded_assets.S",
                     fmt::format("    .section .rodata\n"
                                 "    .global velm_embedded_assets\n"
                                 "    .type velm_embedded_assets, @object\n"
                                 "    .balign 16\n"
                                 "velm_embedded_assets:\n"
                                 "    .incbin \"{}\"\n"
                                 "    .size velm_embedded_assets, . - velm_embedded_assets\n"
                                 "    .section .note.GNU-stack,\"\",@progbits\n",
                                 (out / "embedded_assets.bin").string()));

    std::vector<const SourceFile*> scripts;
    for (const auto& file : files) {
      if (file.path.ends_with(".js")) scripts.push_back(&file);
    }
    std::ranges::stable_sort(scripts, [](const SourceFile* a, const SourceFile* b) {
      return lower(a->path) < lower(b->path);
    });

    std::string table = "// Generated by velm_asset_gen from the front end's build folder.\n";
    table += "#include \"config/embedded_assets.h\"\n\n#include <array>\n\n";
    table += "extern \"C\" const std::uint8_t velm_embedded_assets[];\n\n";
    table += "namespace velm::config {\nnamespace {\n\n";
    table += fmt::format("constexpr std::uint64_t kHashKey = {}ULL;\n\n", hash->key);
    table += fmt::format("constexpr std::array<shell::Displacement, {}> kDisplacements{{{{\n",
                         hash->displacements.size());
    for (const auto& [d1, d2] : hash->displacements)
      table += fmt::format("    {{{}, {}}},\n", d1, d2);
    table += "}};\n\n";
    table += fmt::format("const std::array<shell::EmbeddedFile, {}> kFiles{{{{\n", slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
      table += fmt::format("    {{{}, {{velm_embedded_assets + {}, {}}}}},\n",
                           cpp_string(slots[i]->path), spans[i].first, spans[i].second);
    }
    table += "}};\n\n";
    table += fmt::format("constexpr std::array<std::string_view, {}> kScriptHashes{{{{\n",
                         scripts.size());
    for (const SourceFile* script : scripts) {
      table += fmt::format("    \"{}\",\n", velm::shell::script_hash_source(script->content));
    }
    table += "}};\n\n";
    table += page_hash_map(files);
    const bool compiles_strings = std::ranges::any_of(
        scripts, [](const SourceFile* script) { return compiles_strings_at_run_time(*script); });
    table += "}  // namespace\n\n";
    table += fmt::format(
        "shell::EmbeddedAssetTable embedded_asset_table() {{\n"
        "  return shell::EmbeddedAssetTable({{kHashKey, kDisplacements}}, kFiles, kScriptHashes,\n"
        "                                   {{kPagesHashKey, kPagesDisplacements}}, kPages, {});\n"
        "}}\n\n}}  // namespace velm::config\n",
        compiles_strings);
    write_if_changed(out / "embedded_assets_table.cpp", table);

    std::size_t content_bytes = 0;
    for (const auto& file : files) content_bytes += file.content.size();
    std::cout << fmt::format("embedded {} files: {} bytes stored for {} bytes of content\n",
                             files.size(), blob.size(), content_bytes);
  } catch (const std::exception& e) {
    std::cerr << "velm_asset_gen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
