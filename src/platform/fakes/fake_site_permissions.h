/*
 * Lets tests see which site permissions were reset, in what order, and make one chosen reset fail.
 * Entries are built from the origin and the permission's name.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/site_permissions.h"

namespace velm::platform::fakes {

inline std::string_view site_permission_name(SitePermission kind) {
  switch (kind) {
    case SitePermission::Microphone:
      return "microphone";
    case SitePermission::Camera:
      return "camera";
    case SitePermission::Geolocation:
      return "geolocation";
  }
  // Reached only by a value outside the enumerators above.
  return "?";
}

// Records "origin microphone" per reset; the reset number `fail_at` (0-based) fails.
class FakeSitePermissionStore final : public SitePermissionStore {
 public:
  Status reset_to_default(std::string_view origin, SitePermission kind) override {
    std::string entry = fmt::format("{} {}", origin, site_permission_name(kind));
    // Failed attempts count too: with `fail_at` 1, the second of three resets fails and `resets`
    // holds the first and third.
    std::size_t attempt = attempts++;
    if (fail_at && attempt == *fail_at) return fail(failure_text);
    resets.push_back(std::move(entry));
    return ok();
  }

  std::vector<std::string> resets;
  std::optional<std::size_t> fail_at;
  std::size_t attempts = 0;
  std::string failure_text = "injected failure";
};

}  // namespace velm::platform::fakes
