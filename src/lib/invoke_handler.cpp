/*
 * Finds the command that a call names and runs its body where the command's mode asks. Sync
 * commands are answered before invoke_handler returns; the others move the call into a task for
 * the network, store or general pool. On both paths run_body turns exceptions into errors and
 * answer sends the outcome to the responder.
 */
#include "lib/invoke_handler.h"

#include <array>
#include <vector>

#include "shell/log.h"

namespace velm {
namespace {

// Must be at least the length of the longest name in the command table, since names_by_length uses
// that length as an index unchecked.
constexpr std::size_t kLongestName = 64;

// Names grouped by length, so most misses are decided without comparing text.
const std::array<std::vector<const CommandSpec*>, kLongestName + 1>& names_by_length() {
  // Built once, on first use. It keeps pointers into command_table(), so that table must stay in
  // place while the program runs.
  static const auto groups = [] {
    std::array<std::vector<const CommandSpec*>, kLongestName + 1> by_length;
    for (const CommandSpec& spec : command_table()) by_length[spec.name.size()].push_back(&spec);
    return by_length;
  }();
  return groups;
}

void answer(const shell::Responder& responder, Result<Json> outcome) {
  if (outcome) {
    responder.resolve(std::move(*outcome));
  } else {
    responder.reject(std::move(outcome.error().message));
  }
}

// The one exception wall of a command: whatever the body throws becomes its rejection.
Result<Json> run_body(const CommandSpec& spec, const shell::Invocation& call, shell::App& app) {
  // The ArgReader is made inside the try, so whatever its construction throws is turned into a
  // rejection too.
  try {
    ArgReader args(call);
    return spec.body(CommandCall{args, app, call});
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "app_lib", "command {} failed: {}", spec.name, e.what());
    return fail("command {} failed: {}", spec.name, e.what());
  } catch (...) {
    return fail("command {} failed", spec.name);
  }
}

}  // namespace

const CommandSpec* find_command(std::string_view name) {
  // Must come before the indexing: a name of 64 characters uses the last slot, one of 65 has none.
  if (name.size() > kLongestName) return nullptr;
  for (const CommandSpec* spec : names_by_length()[name.size()]) {
    if (spec->name == name) return spec;
  }
  return nullptr;
}

bool invoke_handler(shell::Invocation& call, shell::App& app) {
  const CommandSpec* spec = find_command(call.command);
  // The call is neither answered nor moved here, so the caller still has it whole.
  if (spec == nullptr) return false;
  if (spec->mode == CommandMode::Sync) {
    answer(call.responder, run_body(*spec, call, app));
    return true;
  }
  // Nothing of the payload is read before the task starts.
  auto task = [spec, moved = std::move(call), &app]() {
    // The task owns the call and no longer depends on the caller's object, but app is a reference
    // and must outlive the task.
    answer(moved.responder, run_body(*spec, moved, app));
  };
  if (spec->mode == CommandMode::Network) {
    app.runtime().spawn_network(std::move(task));
  } else if (spec->mode == CommandMode::Store) {
    app.runtime().spawn_store(std::move(task));
  } else {
    app.runtime().spawn(std::move(task));
  }
  // True means that the call was taken, not that the command succeeded. The caller's object has
  // been moved from.
  return true;
}

}  // namespace velm
