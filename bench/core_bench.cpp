// Asset lookup with Brotli decoding of the largest embedded script, one invoke round trip
// through the headless pipeline, and reading fuzzing's slowest payload.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/invoke_handler.h"
#include "shell/headless/headless_backend.h"
#include "shell/payload.h"

namespace {

// The script is chosen by the size of its stored bytes, before decoding, in one scan outside the
// timed loop. If two scripts tie, the first one visited stays, because the comparison is strict.
// Every iteration then repeats both the lookup and the decoding.
void BM_LargestScriptLookupAndDecode(benchmark::State& state) {
  velm::shell::EmbeddedAssetTable table = velm::config::embedded_asset_table();
  std::string largest;
  std::size_t largest_stored = 0;
  table.for_each([&](std::string_view path, std::span<const std::uint8_t> stored) {
    if (path.ends_with(".js") && stored.size() > largest_stored) {
      largest_stored = stored.size();
      largest = std::string(path);
    }
  });
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto served = velm::shell::serve_asset(table, largest);
    bytes = served ? served->content.size() : 0;
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(largest);
  state.counters["decoded_bytes"] = static_cast<double>(bytes);
  // Throughput is counted in decoded bytes, not stored ones. The size from the last iteration
  // stands for all of them, since the same path is served every time.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_LargestScriptLookupAndDecode)->Unit(benchmark::kMicrosecond);

// 660 kB: 110,000 empty objects under one key of 330 kB (once 3.2 s on the main thread).
void BM_PayloadOfContainersUnderALongKey(benchmark::State& state) {
  // The pieces add up to 330,005 bytes up to the opening bracket, 329,999 for the objects and
  // their commas, and 2 to close: 660,006 in all.
  std::string text = "{\"" + std::string(330'000, 'k') + "\":[";
  for (int i = 0; i < 110'000; ++i) text += i == 0 ? "{}" : ",{}";
  text += "]}";
  for (auto _ : state) {
    auto parsed = velm::shell::parse_json_payload(text);
    if (!parsed) state.SkipWithError(parsed.error().message.c_str());
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PayloadOfContainersUnderALongKey)->Unit(benchmark::kMillisecond);

void BM_InvokeRoundTrip(benchmark::State& state) {
  auto root = std::filesystem::temp_directory_path() / "velm-bench-invoke";
  velm::platform::FixedFolders folders(root / "roaming", root / "local");
  // Backend and folders are declared before the app that is built on them, so they are destroyed
  // after it.
  velm::shell::headless::HeadlessBackend backend;
  velm::shell::AppBuilder builder;
  (void)builder.manage<velm::MainWindowCloseBehaviorState>();
  builder.invoke_handler(velm::invoke_handler);
  auto context = velm::config::build_app_context(
      std::make_unique<velm::shell::EmbeddedAssetTable>(velm::config::embedded_asset_table()));
  auto app = builder.build(std::move(*context), backend, folders);
  (void)(*app)->create_window(velm::config::main_window_config());

  std::vector<double> samples;
  for (auto _ : state) {
    // The framework reports an average over the iterations, while percentiles need single
    // durations, so each call is timed here as well. The second clock reading is taken before
    // push_back stores the sample, which keeps the vector's growth out of it.
    auto start = std::chrono::steady_clock::now();
    auto outcome =
        backend.invoke(**app, "main", "load_runtime_secret_payload", velm::Json::object());
    benchmark::DoNotOptimize(outcome);
    samples.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::ranges::sort(samples);
  state.counters["p50_us"] = samples[samples.size() / 2];
  // Both figures index the sorted samples: with 1,000 of them, p50 is element 500 and p99 is
  // element 990.
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}
BENCHMARK(BM_InvokeRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
