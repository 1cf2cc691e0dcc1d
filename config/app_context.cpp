/*
 * Assembles the fixed start-up configuration of the application: identity, window, service
 * origins, icon, permissions and assets. The built-in version and development address are checked
 * while the context is built, so a malformed constant comes back as an error instead of a context.
 * The window settings come from a function of their own, which callers can also use to create the
 * window directly.
 */
#include "config/app_context.h"

#include <charconv>

#include "config/default_icon.h"
#include "config/permission_table.h"
#include "config/runtime_service_origins.h"

namespace velm::config {
namespace {

constexpr std::string_view kDevServerUrl = "http://127.0.0.1:5173/";

// "major.minor.patch" with optional "-pre" and "+build"; digits only, no leading zeros.
Result<shell::SemanticVersion> parse_semver(std::string_view text) {
  shell::SemanticVersion version;
  // The build part is cut off before looking for a dash, because it may contain one: "1.2.3+a-b"
  // has build "a-b" and no pre-release.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = std::string(text.substr(plus + 1));
    text = text.substr(0, plus);
  }
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    version.pre_release = std::string(text.substr(dash + 1));
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return fail("invalid version `{}`", text);
    std::string_view number = text.substr(0, dot);
    if (number.empty() || (number.size() > 1 && number[0] == '0')) {
      return fail("invalid version number `{}`", number);
    }
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), *parts[i]);
    // Parsing must reach the end of the number, which rejects "3x"; a value too large for 64 bits
    // is reported through the error code.
    if (error != std::errc() || end != number.data() + number.size()) {
      return fail("invalid version number `{}`", number);
    }
    text = dot < text.size() ? text.substr(dot + 1) : std::string_view{};
  }
  return version;
}

bool is_http_url(std::string_view url) {
  return url.starts_with("http://") && url.size() > 7 && url.ends_with('/');
}

}  // namespace

shell::WindowConfig main_window_config() {
  shell::WindowConfig window;
  window.label = "main";
  window.create = true;
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 320;
  window.height = 530;
  window.min_width = 320;
  window.min_height = 530;
  window.resizable = false;
  window.decorations = true;
  window.shadow = true;
  window.use_https_scheme = true;
  window.hidden_title = true;
  window.title_bar_overlay = true;
  window.allow_link_preview = true;
  return window;
}

// Takes ownership of the assets, so on an error they are destroyed and not handed back to the
// caller.
Result<shell::AppContext> build_app_context(std::unique_ptr<shell::AssetProvider> assets) {
  shell::AppContext context;
  context.config.product_name = std::string(kProductName);
  context.config.version = std::string(kVersion);
  context.config.identifier = std::string(kIdentifier);
  context.config.windows.push_back(main_window_config());
  if (!is_http_url(kDevServerUrl)) return fail("invalid development server address");
  context.config.dev_url = std::string(kDevServerUrl);
  context.config.frontend_dist = "../dist";
  context.config.service_origins = runtime_service_origins();
  context.config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                 "icons/icon.icns", "icons/icon.ico"};

  auto version = parse_semver(kVersion);
  if (!version) return std::unexpected(version.error());
  context.package =
      shell::PackageInfo{std::string(kProductName), *version, "you", "Velm client", "app"};

  context.default_window_icon = default_window_icon();
  context.permissions = std::make_shared<shell::PermissionChecker>(build_window_permission_table());
  context.assets = std::move(assets);
  return context;
}

}  // namespace velm::config
