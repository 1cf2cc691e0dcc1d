/*
 * Lets a page write to the shell's log. The single operation checks level and message before it
 * writes, so a rejected call leaves no log entry, and a written one resolves with null.
 */
#include "shell/app.h"
#include "shell/log.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

// Target used when the call names none.
constexpr std::string_view kPageTarget = "webview";

// Matches the exact lowercase names. "Info" or "warning" gives nullopt, which the operation turns
// into a rejection that lists the accepted names.
std::optional<log::Level> level_of(std::string_view name) {
  if (name == "error") return log::Level::Error;
  if (name == "warn") return log::Level::Warn;
  if (name == "info") return log::Level::Info;
  if (name == "debug") return log::Level::Debug;
  if (name == "trace") return log::Level::Trace;
  return std::nullopt;
}

}  // namespace

Module log_module() {
  Module module;
  module.name = "log";
  module.operations["log"] = [](Invocation call, App&) {
    auto level_name = text_arg(call, "level");
    if (!level_name) return void(call.responder.reject(level_name.error().message));
    auto level = level_of(*level_name);
    if (!level) {
      return void(call.responder.reject(fmt::format(
          "invalid args `level` for command `{}`: expected error, warn, info, debug or trace",
          call.command)));
    }
    auto message = text_arg(call, "message");
    if (!message) return void(call.responder.reject(message.error().message));
    std::string target = optional_text_arg(call, "target").value_or(std::string(kPageTarget));
    log::write(*level, target, *message);
    call.responder.resolve(nullptr);
  };
  return module;
}

}  // namespace velm::shell::modules
