#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velm::shell::gtk {

enum class SiteKind { Camera, Microphone, Geolocation, Notifications };
enum class SiteDecision { Default, Allow, Deny };

// The names the page's permission queries use ("camera", "microphone", "geolocation",
// "notifications").
std::string_view site_kind_name(SiteKind kind);
std::optional<SiteKind> site_kind_from_name(std::string_view name);

// Remembered answers to the web views' permission requests, origin × kind, kept in one JSON
// file. A missing or unreadable file is an empty store. Main thread only.
class SitePermissionStore {
 public:
  explicit SitePermissionStore(std::filesystem::path file);

  SiteDecision get(std::string_view origin, SiteKind kind) const;
  // Writes the file at once; Default removes the entry.
  Status set(std::string_view origin, SiteKind kind, SiteDecision decision);
  // Forgets every decision.
  Status reset();

  const std::filesystem::path& file() const { return file_; }

 private:
  Status save() const;

  std::filesystem::path file_;
  std::map<std::string, std::map<std::string, std::string>, std::less<>> decisions_;
};

}  // namespace velm::shell::gtk
