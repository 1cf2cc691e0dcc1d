/*
 * Measures extracting preview metadata from one large HTML page, with the page built and its
 * address parsed before the timed loop.
 */
#include <benchmark/benchmark.h>

#include "lib/link_preview/page_extract.h"
#include "lib/link_preview/page_fetch.h"

namespace {

using namespace velm::link_preview;

// A 200 KB page whose head sits at the end, so every pattern scans the whole text.
std::string page_of_200_kb() {
  std::string page = "<html><body>";
  // The 400 bytes are room for the tail. A row is 82 bytes, so the loop overshoots by at most 81,
  // and the tags below add 110, which keeps the page under the cap.
  while (page.size() < kPreviewBodyCapBytes - 400) {
    page += "<p class=\"row\">Lorem ipsum dolor sit amet, 中文内容 &amp; more text here.</p>\n";
  }
  page += R"(<meta content="Desc" name="description"><link rel="icon" href="/i.png">)";
  page += "<title>Bench page</title></body></html>";
  return page;
}

void BM_ExtractFrom200KbPage(benchmark::State& state) {
  const std::string page = page_of_200_kb();
  const auto url = *WebUrl::parse("https://bench.example/a/b");
  for (auto _ : state) {
    UrlPreviewMeta meta = extract_url_preview(page, url);
    benchmark::DoNotOptimize(meta);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ExtractFrom200KbPage)->Unit(benchmark::kMillisecond);

}  // namespace
