#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>

#include "platform/consent_store.h"
#include "platform/corner_rounder.h"
#include "platform/process_runner.h"
#include "platform/site_permissions.h"
#include "platform/sleeper.h"
#include "platform/window_raiser.h"
#include "shell/app.h"
#include "shell/result.h"
#include "shell/tray.h"

namespace velm {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The system facilities the commands and the set-up hook use beyond the shell's window
// operations. `run` registers one as managed state; a missing member means the facility does
// not exist here, and each user says what it does then.
struct PlatformServices {
  std::shared_ptr<platform::WindowRaiser> raiser;
  std::shared_ptr<platform::CornerRounder> corner_rounder;
  std::shared_ptr<shell::TrayHost> tray_host;
  std::shared_ptr<const platform::ConsentStore> consent_store;
  // Starts the Windows Settings app's launcher; absent where there is none.
  std::shared_ptr<platform::ProcessRunner> settings_runner;
  std::shared_ptr<platform::Sleeper> sleeper;
  std::shared_ptr<platform::SitePermissionStore> site_permissions;
  // The running program's executable, as the consent store names programs.
  std::function<Result<std::filesystem::path>()> executable_path;
  // Where the logging module writes besides its files, and its time source.
  std::ostream* log_output = nullptr;
  std::ostream* log_errors = nullptr;
  WallClock wall_clock = [] { return std::chrono::system_clock::now(); };
};

// The registered services; null when the application has none (some tests).
inline PlatformServices* services_of(const shell::App& app) {
  return app.state<PlatformServices>();
}

}  // namespace velm
