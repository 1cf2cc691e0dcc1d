#include "shell/gtk/site_permissions.h"

#include <array>
#include <fstream>
#include <system_error>

#include "shell/json.h"

namespace velm::shell::gtk {
namespace {

constexpr std::array<std::pair<SiteKind, std::string_view>, 4> kKinds = {{
    {SiteKind::Camera, "camera"},
    {SiteKind::Microphone, "microphone"},
    {SiteKind::Geolocation, "geolocation"},
    {SiteKind::Notifications, "notifications"},
}};

constexpr std::string_view kAllow = "allow";
constexpr std::string_view kDeny = "deny";

}  // namespace

std::string_view site_kind_name(SiteKind kind) {
  for (const auto& [known, name] : kKinds) {
    if (known == kind) return name;
  }
  return {};
}

std::optional<SiteKind> site_kind_from_name(std::string_view name) {
  for (const auto& [kind, known] : kKinds) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

SitePermissionStore::SitePermissionStore(std::filesystem::path file) : file_(std::move(file)) {
  std::ifstream in(file_);
  if (!in) return;
  Json stored = Json::parse(in, nullptr, false);
  if (!stored.is_object()) return;
  for (const auto& [origin, kinds] : stored.items()) {
    if (!kinds.is_object()) continue;
    for (const auto& [kind, decision] : kinds.items()) {
      if (!site_kind_from_name(kind) || !decision.is_string()) continue;
      const auto& text = decision.get_ref<const std::string&>();
      if (text == kAllow || text == kDeny) decisions_[origin][kind] = text;
    }
  }
}

SiteDecision SitePermissionStore::get(std::string_view origin, SiteKind kind) const {
  auto site = decisions_.find(origin);
  if (site == decisions_.end()) return SiteDecision::Default;
  auto found = site->second.find(std::string(site_kind_name(kind)));
  if (found == site->second.end()) return SiteDecision::Default;
  return found->second == kAllow ? SiteDecision::Allow : SiteDecision::Deny;
}

Status SitePermissionStore::set(std::string_view origin, SiteKind kind, SiteDecision decision) {
  std::string name(site_kind_name(kind));
  if (decision == SiteDecision::Default) {
    auto site = decisions_.find(origin);
    if (site != decisions_.end()) {
      site->second.erase(name);
      if (site->second.empty()) decisions_.erase(site);
    }
  } else {
    decisions_[std::string(origin)][name] = decision == SiteDecision::Allow ? kAllow : kDeny;
  }
  return save();
}

Status SitePermissionStore::reset() {
  decisions_.clear();
  return save();
}

Status SitePermissionStore::save() const {
  Json stored = Json::object();
  for (const auto& [origin, kinds] : decisions_) {
    for (const auto& [kind, decision] : kinds) stored[origin][kind] = decision;
  }
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  if (error) return fail("save site permissions failed: {}", error.message());
  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << stored.dump(2);
    if (!out.flush())
      return fail("save site permissions failed: cannot write {}", temporary.string());
  }
  std::filesystem::rename(temporary, file_, error);
  if (error) return fail("save site permissions failed: {}", error.message());
  return ok();
}

}  // namespace velm::shell::gtk
