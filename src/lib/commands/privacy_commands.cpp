/*
 * Reports the Windows privacy status of a named permission kind, or opens its settings page. Both
 * handlers look the kind up first, and the entry found supplies the consent word to query or the
 * address to open. An unknown kind is answered, not rejected.
 */
#include "lib/commands/privacy_commands.h"

#include "lib/platform_services.h"
#include "lib/privacy/consent_status.h"
#include "platform/process.h"

namespace velm::commands {
namespace {

// A registered executable_path takes the place of the real one, and services may be null. An
// unknown path becomes nullopt and does not fail the query.
std::optional<std::string> executable_of(const PlatformServices* services) {
  auto path = services && services->executable_path ? services->executable_path()
                                                    : platform::current_executable();
  if (!path) return std::nullopt;
  return path->string();
}

}  // namespace

Result<Json> get_windows_privacy_permission_status(const CommandCall& call) {
  auto kind = call.args.text("kind");
  if (!kind) return std::unexpected(kind.error());
  auto known = privacy::privacy_kind(*kind);
  if (!known) return Json("unsupported");
  const PlatformServices* services = services_of(call.app);
  // With no registered store, a default-constructed in-memory one is queried instead, so
  // consent_status still decides the answer.
  if (!services || !services->consent_store) {
    return Json(privacy::consent_status(platform::MemoryConsentStore(), known->consent_word,
                                        executable_of(services)));
  }
  return Json(privacy::consent_status(*services->consent_store, known->consent_word,
                                      executable_of(services)));
}

Result<Json> open_windows_privacy_settings(const CommandCall& call) {
  auto kind = call.args.text("kind");
  if (!kind) return std::unexpected(kind.error());
  auto known = privacy::privacy_kind(*kind);
  if (!known) return Json(false);
  const PlatformServices* services = services_of(call.app);
  // No Settings app here (Linux): nothing to open.
  if (!services || !services->settings_runner) return Json(false);
  // The empty argument is the window title that `start` takes before the address.
  auto ended = services->settings_runner->run(
      "cmd", {"/C", "start", "", std::string(known->settings_address)}, kSettingsLauncherWait);
  if (!ended) return std::unexpected(ended.error());
  // An empty optional means the launcher did not end within the wait; it answers false, as a
  // nonzero exit code does. Only an error from run itself is rejected.
  return Json(ended->has_value() && **ended == 0);
}

}  // namespace velm::commands
