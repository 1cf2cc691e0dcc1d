// Desktop bridge figures under Xvfb: cold start to the page's first script, and the invoke
// round trip page -> native -> page (p50, p99 over 10,000 calls).

#include <gtk/gtk.h>

#include <chrono>
#include <iostream>

#include "gtk_harness.h"

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  using velm::shell::gtk::testing::ShellHarness;
  const char* page =
      "<!doctype html><script>window.firstScriptAt = performance.timeOrigin + "
      "performance.now();</script>";

  auto started = std::chrono::system_clock::now();
  ShellHarness harness(std::map<std::string, std::string, std::less<>>{{"/index.html", page}});
  if (!velm::shell::gtk::testing::wait_for_page(harness.view("main"), true)) {
    std::cerr << "page did not load\n";
    return 1;
  }
  double first_script_ms = std::stod(velm::shell::gtk::testing::run_in_page(
      harness.view("main"), "return String(window.firstScriptAt);"));
  double start_ms = std::chrono::duration<double, std::milli>(started.time_since_epoch()).count();
  std::cout << "cold start to first page script: " << (first_script_ms - start_ms) << " ms\n";

  std::string result = velm::shell::gtk::testing::run_in_page(harness.view("main"), R"(
    const shell = window.__VELM_SHELL__;
    const samples = [];
    const began = performance.now();
    for (let i = 0; i < 10000; i++) {
      const t0 = performance.now();
      await shell.invoke('echo', {i});
      samples.push(performance.now() - t0);
    }
    const mean = (performance.now() - began) / samples.length;
    samples.sort((a, b) => a - b);
    const at = (q) => samples[Math.min(samples.length - 1, Math.floor(q * samples.length))];
    return 'invoke round trip over 10000 calls: p50 ' + at(0.5).toFixed(3) + ' ms, p99 ' +
      at(0.99).toFixed(3) + ' ms, mean ' + mean.toFixed(3) +
      ' ms (the page clock ticks in whole milliseconds here)';
  )");
  std::cout << result << "\n";
  return 0;
}
