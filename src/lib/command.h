#pragma once

#include <span>
#include <string_view>

#include "lib/arg_reader.h"
#include "shell/app.h"

namespace velm {

// What a command body gets: its argument reader, the application and the call itself (for the
// calling window).
struct CommandCall {
  const ArgReader& args;
  shell::App& app;
  const shell::Invocation& invocation;
};

// Reads the arguments in table order, runs the body and answers its value, or fails with the
// first reader's or the body's text.
using CommandBody = Result<Json> (*)(const CommandCall&);

// Sync bodies run on the main thread, Async ones as tasks on the runtime's workers, Network
// ones (they wait on remote hosts) on the runtime's network pool, so the workers stay free.
// Store ones (the account store's reads and writes) run one after another on the runtime's
// store thread, in the order they were asked for: a disk slow to sync then never holds up the
// window's drawing or the page's other commands.
enum class CommandMode { Sync, Async, Network, Store };

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  CommandBody body;
};

}  // namespace velm
