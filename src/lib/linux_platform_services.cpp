/*
 * Builds the bundle of system facilities for the Linux desktop from GTK-backed and in-process
 * parts. The consent file is loaded once, while the bundle is built, and served from memory
 * afterwards. Site-permission resets take another path: an adapter forwards each one to the store
 * the backend holds at that moment. Members not assigned here keep their defaults, so the settings
 * runner stays null.
 */
#include "lib/linux_platform_services.h"

#include "config/app_context.h"
#include "platform/process.h"
#include "platform/window_raiser_gtk.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/site_permissions.h"

namespace velm {
namespace {

constexpr std::string_view kConsentFile = "consent-store.json";

shell::gtk::SiteKind site_kind_of(platform::SitePermission kind) {
  switch (kind) {
    case platform::SitePermission::Microphone:
      return shell::gtk::SiteKind::Microphone;
    case platform::SitePermission::Camera:
      return shell::gtk::SiteKind::Camera;
    case platform::SitePermission::Geolocation:
      return shell::gtk::SiteKind::Geolocation;
  }
  // A switch over an enum does not cover values outside its enumerators, so this return keeps
  // control from running off the end.
  return shell::gtk::SiteKind::Camera;
}

// The web views' decisions live in the backend's store, which it makes with the first window.
class BackendSitePermissions final : public platform::SitePermissionStore {
 public:
  explicit BackendSitePermissions(shell::gtk::GtkBackend& backend) : backend_(backend) {}

  Status reset_to_default(std::string_view origin, platform::SitePermission kind) override {
    // Asked for on each call, since the pointer is null until the store exists; one fetched in the
    // constructor could stay null for good.
    shell::gtk::SitePermissionStore* store = backend_.site_permissions();
    if (store == nullptr) return fail("the web views' permission store is not open yet");
    return store->set(origin, site_kind_of(kind), shell::gtk::SiteDecision::Default);
  }

 private:
  shell::gtk::GtkBackend& backend_;
};

}  // namespace

PlatformServices linux_platform_services(shell::gtk::GtkBackend& backend,
                                         const platform::Folders& folders) {
  PlatformServices services;
  services.raiser = std::make_shared<platform::GtkWindowRaiser>();
  services.corner_rounder = std::make_shared<platform::NoCornerRounding>();
  services.tray_host = std::make_shared<shell::gtk::GtkTrayHost>();
  auto roaming = folders.roaming_data();
  // Without a roaming folder there is no path to load from, so the store starts empty.
  services.consent_store = std::make_shared<platform::MemoryConsentStore>(
      roaming ? platform::load_consent_store_file(*roaming / config::kIdentifier / kConsentFile)
              : platform::MemoryConsentStore());
  services.sleeper = std::make_shared<platform::ThreadSleeper>();
  services.site_permissions = std::make_shared<BackendSitePermissions>(backend);
  services.executable_path = [] { return platform::current_executable(); };
  return services;
}

}  // namespace velm
