#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>

#include "emoji_cache/cache_asset.h"
#include "emoji_cache/cache_stats.h"
#include "emoji_cache/tests/image_fixtures.h"
#include "emoji_cache/tests/loopback_server.h"
#include "emoji_cache/tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velm;

constexpr int kAssetsPerRound = 500;
constexpr int kStatsFiles = 10'000;

emoji_cache::AppDataDirs dirs_at(const fs::path& local) {
  return {.local = [local]() -> Result<fs::path> { return local; },
          .roaming = []() -> Result<fs::path> { return fail("no roaming"); }};
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Downloads, previews and stores 500 distinct stickers from a loopback server.
void BM_Cache500Assets(benchmark::State& state) {
  testing_support::LoopbackServer server;
  const std::string png = testing_support::png_bytes(64, 64);
  server.server().Get(R"(/s/(\d+)\.png)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(png, "image/png");
  });
  server.start();
  shell::AsyncRuntime runtime;
  for (auto _ : state) {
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
  state.counters["assets_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kAssetsPerRound, benchmark::Counter::kIsRate);
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_Cache500Assets)->Unit(benchmark::kMillisecond)->UseRealTime();

// Walks a cache of 10,000 files in 100 packs (assets, side files and previews).
void BM_StatsOver10000Files(benchmark::State& state) {
  testing_support::TempDir temp;
  const fs::path root = temp.path() / "emoji";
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

}  // namespace
