// Desktop bridge figures under Xvfb: cold start to the page's first script, and the invoke
// round trip page -> native -> page (p50, p99 over 10,000 calls, timed by the native clock).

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

  // The page clock ticks in whole milliseconds in the web view, so each call asks for the
  // native steady clock instead: the gap between two back-to-back calls reaching native is one
  // full round trip (answer to the page, the page's next call back to native).
  std::string result = velm::shell::gtk::testing::run_in_page(harness.view("main"), R"(
    const shell = window.__VELM_SHELL__;
    for (let i = 0; i < 500; i++) await shell.invoke('clock');
    const calls = 10000;
    const reached = new Float64Array(calls + 1);
    const began = performance.now();
    for (let i = 0; i <= calls; i++) reached[i] = await shell.invoke('clock');
    const mean = (performance.now() - began) / (calls + 1);
    const samples = new Float64Array(calls);
    for (let i = 0; i < calls; i++) samples[i] = (reached[i + 1] - reached[i]) / 1000;
    samples.sort();
    const at = (q) => samples[Math.min(calls - 1, Math.floor(q * calls))];
    const p99 = at(0.99);
    return 'invoke round trip over ' + calls + ' calls (native clock, microsecond resolution): p50 ' +
      at(0.5).toFixed(3) + ' ms, p99 ' + p99.toFixed(3) + ' ms, max ' +
      samples[calls - 1].toFixed(3) + ' ms, mean ' + mean.toFixed(3) + ' ms; p99 / 1 ms target: ' + p99.toFixed(2);
  )");
  std::cout << result << "\n";
  return 0;
}
