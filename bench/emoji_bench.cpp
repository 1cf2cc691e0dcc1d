/*
 * Times the emoji cache from end to end: filling it over loopback HTTP, walking it for statistics,
 * encoding and storing previews, and refusing a hostile GIF. Images, servers and directory trees
 * are prepared outside the timed parts, and files go into temporary directories instead of the
 * user's own cache. The two preview benchmarks share a synthetic sticker and a per-thread CPU
 * clock, whose average they publish as counters beside the framework's wall time.
 */
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "emoji_cache/cache_asset.h"
#include "emoji_cache/cache_stats.h"
#include "emoji_cache/image.h"
#include "emoji_cache/preview_files.h"
#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/loopback_server.h"
#include "emoji_cache/tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velm;

constexpr int kAssetsPerRound = 500;
constexpr int kStatsFiles = 10'000;

emoji_cache::AppDataDirs dirs_at(const fs::path& local) {
  // The lambda holds its own copy of the path, so the result stays usable after the argument is
  // gone. The roaming folder is an error on purpose: a cache call that asked for it would get a
  // failure, not a real folder.
  return {.local = [local]() -> Result<fs::path> { return local; },
          .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB, hence the single division. It is the peak of the whole process
  // since it started, so benchmarks that ran earlier count too and the figure can't go down.
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Downloads, previews and stores 500 distinct stickers from a loopback server.
void BM_Cache500Assets(benchmark::State& state) {
  testing_support::LoopbackServer server;
  const std::string png = testing_support::png_bytes(64, 64);
  // Every number is answered with the same PNG, so the 500 stickers differ in id and address but
  // not in content.
  server.server().Get(R"(/s/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  server.start();
  shell::AsyncRuntime runtime;
  for (auto _ : state) {
    // A new directory per iteration makes all 500 assets absent again; with a shared one, later
    // rounds could find them already cached. Creating it is kept off the clock.
    state.PauseTiming();
    testing_support::TempDir temp;
    state.ResumeTiming();
    for (int i = 0; i < kAssetsPerRound; ++i) {
      std::string id = std::to_string(i);
      auto cached = emoji_cache::cache_emoji_asset(
          dirs_at(temp.path()), runtime,
          {std::string("bench"), id, server.url("/s/" + id + ".png"), std::nullopt, std::nullopt},
          net::PeerReach(net::Loopback::AllowedForTests));
      if (!cached) state.SkipWithError(cached.error().message.c_str());
    }
  }
  // The rate divides by wall time because the benchmark is registered with UseRealTime. Time spent
  // waiting for the server would not show in this thread's CPU time.
  state.counters["assets_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kAssetsPerRound, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_Cache500Assets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Walks a cache of 10,000 files in 100 packs (assets, side files and previews).
void BM_StatsOver10000Files(benchmark::State& state) {
  testing_support::TempDir temp;
  const fs::path root = temp.path() / "emoji";
  // The pack comes from i % 100, the kind from i % 3 and the key from i / 3, so no two files share
  // a name. For i = 0, 1, 2 this gives pack0/k0.png, pack1/k0.meta.json and pack2/k0.preview.png:
  // the files of one key lie in different packs. Each pack gets 100 files of 10 bytes.
  for (int i = 0; i < kStatsFiles; ++i) {
    const fs::path pack = root / ("pack" + std::to_string(i % 100));
    fs::create_directories(pack);
    const char* suffix = i % 3 == 0 ? ".png" : (i % 3 == 1 ? ".meta.json" : ".preview.png");
    std::ofstream(pack / ("k" + std::to_string(i / 3) + suffix)) << "0123456789";
  }
  for (auto _ : state) {
    auto stats = emoji_cache::get_emoji_cache_stats(dirs_at(temp.path()));
    if (!stats) state.SkipWithError(stats.error().message.c_str());
    benchmark::DoNotOptimize(stats);
  }
  state.counters["files_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kStatsFiles, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatsOver10000Files)->Unit(benchmark::kMillisecond);

// A sticker as drawn or photographed: smooth shading with a little grain, fully opaque.
std::string sticker_png(std::uint32_t side) {
  emoji_cache::DecodedImage image;
  image.width = image.height = side;
  image.format = emoji_cache::PixelFormat::Rgba;
  image.pixels.resize(image.row_bytes() * side);
  // The generator starts from a fixed seed, so every run encodes the same pixels and the timings
  // stay comparable.
  std::uint32_t grain = 1;
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      grain = grain * 1103515245u + 12345u;
      // The top three bits give 0 to 7, shifted to a grain of -4 to 3.
      const int noise = static_cast<int>(grain >> 29) - 4;
      unsigned char* pixel = &image.pixels[(static_cast<std::size_t>(y) * side + x) * 4];
      // The sum is unsigned, so at x = 0 a grain of -4 wraps round, and clamp<int> turns it back
      // into -4 and then 0. At the other edge, x = 2047 of 2048 gives 254, and a grain of 3 makes
      // 257, which is cut to 255.
      pixel[0] = static_cast<unsigned char>(std::clamp<int>(x * 255 / side + noise, 0, 255));
      pixel[1] = static_cast<unsigned char>(std::clamp<int>(y * 255 / side + noise, 0, 255));
      pixel[2] = static_cast<unsigned char>(std::clamp<int>((x + y) * 127 / side + noise, 0, 255));
      pixel[3] = 0xFF;
    }
  }
  auto encoded = emoji_cache::encode_png(image);
  // A failed encoding comes back as an empty string, without its error.
  return encoded ? std::string(encoded->begin(), encoded->end()) : std::string();
}

// The machine running the bench is often busy: the figures are the thread's own CPU time.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Seconds of CPU time per write. It is reported and not enforced: 0.25 s shows as a ratio of 0.5,
// and above 1 the target is missed.
constexpr double kPreviewWriteTargetSeconds = 0.5;

// Writing the PNG preview of a 2048 × 2048 sticker, against its target.
void BM_Write2048Preview(benchmark::State& state) {
  const std::string png = sticker_png(2048);
  auto image = emoji_cache::decode_image(
      {reinterpret_cast<const unsigned char*>(png.data()), png.size()});
  if (!image) return state.SkipWithError("no image");
  double spent = 0;
  std::size_t written = 0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    auto encoded = emoji_cache::encode_png(*image);
    spent += thread_cpu_seconds() - start;
    if (!encoded) return state.SkipWithError(encoded.error().message.c_str());
    written = encoded->size();
  }
  // The lower bound of 1 keeps the division defined when no iteration was counted.
  const double seconds = spent / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["cpu_s"] = seconds;
  state.counters["target_s"] = kPreviewWriteTargetSeconds;
  state.counters["ratio"] = seconds / kPreviewWriteTargetSeconds;
  state.counters["png_MiB"] = static_cast<double>(written) / (1024.0 * 1024.0);
}
BENCHMARK(BM_Write2048Preview)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole road of a 2048 × 2048 PNG sticker's preview: decoding it, writing the PNG and
// storing the file.
void BM_Preview2048Sticker(benchmark::State& state) {
  const std::string png = sticker_png(2048);
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(png.data()),
                                             png.size());
  testing_support::TempDir temp;
  double spent = 0;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    // All iterations use the key "k" in one directory, so those after the first meet the file
    // stored before.
    auto preview = emoji_cache::write_emoji_preview_png(temp.path(), "k", bytes);
    spent += thread_cpu_seconds() - start;
    // The call can fail, or succeed with an empty value; either way there is no preview to
    // measure.
    if (!preview || !*preview) return state.SkipWithError("no preview");
  }
  state.counters["cpu_s"] = spent / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_Preview2048Sticker)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 35-byte GIF header and a megabyte of clear codes: refused after one pass over its bytes.
void BM_GifOfAMegabyteOfClearCodes(benchmark::State& state) {
  // The count is how many 3-bit codes fit in 1 MiB: 8,388,608 bits / 3 = 2,796,202.
  const std::string gif = testing_support::gif_of_clear_codes(8 * 1024 * 1024 / 3);
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(gif.data()),
                                             gif.size());
  for (auto _ : state) {
    auto image = emoji_cache::decode_image(bytes);
    // The test is inverted: refusal is the expected result, and a decoded image is the error.
    if (image) state.SkipWithError("decoded");
  }
}
BENCHMARK(BM_GifOfAMegabyteOfClearCodes)->Unit(benchmark::kMillisecond);

}  // namespace
