#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace velm::shell::gtk {

enum class NavigationVerdict { Allow, Refuse, OpenExternally };

// What a web view does with a navigation request (of any frame) or a new-window request. A
// window that started on our origin keeps our origin in its main frame, and its frames may show
// http(s) pages (a mini program, an agreement page); a remote window (an agreement page) never
// reaches our origin; new windows become the system opener's business. Which frame a request is
// for is known only once its response arrives: see `admits_main_frame_response`.
NavigationVerdict decide_navigation(bool local_window, std::string_view target, bool new_window);

// Whether a main frame may show the page that answered: a local window only ours.
bool admits_main_frame_response(bool local_window, std::string_view address);

// Whether a frame inside a page may show the page that answered: never ours, so that no page
// of ours runs inside another page (a framed remote page sending itself to our origin would
// be same-origin with the window's own page).
bool admits_subframe_response(std::string_view address);

// http, https, mailto and tel: the schemes the system opener may receive.
bool is_external_scheme(std::string_view address);

// What the log may say of an address that pages or peers chose: its scheme and host, in
// printable ASCII (other bytes percent-encoded). Paths and queries carry tokens and file names,
// user parts and mailto and tel targets name people.
std::string address_for_log(std::string_view address);

// How often one window may hand an address to the system opener: a page that asks in a loop
// starts the browser once, not once per ask.
class ExternalOpenPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{1000};

  // True, and counted, when the last admitted open is at least the interval before `now`.
  bool admit(Clock::time_point now);

 private:
  std::optional<Clock::time_point> last_;
};

}  // namespace velm::shell::gtk
