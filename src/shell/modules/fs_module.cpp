/*
 * Gives pages file access through the module named "fs". An operation first takes its path
 * argument and has the file scope decide on it in the handler; only an admitted path goes on to a
 * runtime task, where the file work runs and its result answers the call. Work that opens or
 * creates something gets a ScopedPath and goes through the open_below or make_folder_below
 * helpers, while exists and stat get the plain path that the check returned. File contents travel
 * as base64 text in both directions.
 */
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <span>
#include <system_error>

#include "shell/app.h"
#include "shell/files_below.h"
#include "shell/modules/args.h"
#include "shell/modules/base64.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

namespace fs = std::filesystem;

using FileOp = std::function<Result<Json>(const fs::path&, const Invocation&)>;
using ScopedFileOp = std::function<Result<Json>(const ScopedPath&, const Invocation&)>;

// Checks the path against the file scope, then runs the file work off the main thread.
void add_file_op(Module& module, const std::string& name, FileOp op) {
  module.operations[name] = [op](Invocation call, App& app) {
    auto path = text_arg(call, "path");
    if (!path) return void(call.responder.reject(path.error().message));
    auto admitted = app.file_scope().check(*path);
    if (!admitted) return void(call.responder.reject(admitted.error().message));
    // The handler returns before the work runs, so the task owns the call and its own copy of the
    // admitted path. The call is moved here and can't be used after this statement.
    app.runtime().spawn(
        [op, call = std::move(call), admitted = *admitted] { answer(call, op(admitted, call)); });
  };
}

// As add_file_op, for work that opens or makes files: it gets the path split at its scope
// folder and walks down from there without following links.
void add_scoped_file_op(Module& module, const std::string& name, ScopedFileOp op) {
  module.operations[name] = [op](Invocation call, App& app) {
    auto path = text_arg(call, "path");
    if (!path) return void(call.responder.reject(path.error().message));
    auto admitted = app.file_scope().admit(*path);
    if (!admitted) return void(call.responder.reject(admitted.error().message));
    app.runtime().spawn(
        [op, call = std::move(call), admitted = *admitted] { answer(call, op(admitted, call)); });
  };
}

// A link met on the way down is reported in the same words as a path outside the scope, so the
// page gets one kind of refusal for both.
std::string forbidden_text(const ScopedPath& path) {
  return fmt::format("forbidden path: {}", path.full().string());
}

Result<Json> read_file(const ScopedPath& path, const Invocation&) {
  auto file = open_below(path, O_RDONLY);
  if (!file && file.error().link) return fail(forbidden_text(path));
  if (!file) return fail("failed to open file at path: {}", path.full().string());
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 64 * 1024> chunk{};
  for (;;) {
    const ssize_t got = ::read(file->get(), chunk.data(), chunk.size());
    // A signal can interrupt the read before it delivers anything; that is no failure, so the same
    // read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("failed to read file at path: {}", path.full().string());
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
  }
  return Json(base64_encode(bytes));
}

// A write may take fewer bytes than offered, so the span shrinks by what was taken: with 10 bytes
// offered and 4 taken, the next round offers the last 6. A result of zero counts as failure, which
// keeps the loop from spinning. An empty span succeeds without a write.
bool write_all_bytes(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return true;
}

Result<Json> write_file(const ScopedPath& path, const Invocation& call) {
  auto data = text_arg(call, "data");
  if (!data) return std::unexpected(data.error());
  // Both arguments are settled before the file is opened, because opening with O_TRUNC already
  // empties an existing file. Malformed base64 thus leaves the old content alone.
  auto bytes = base64_decode(*data);
  if (!bytes) return fail("invalid args `data` for command `{}`: expected base64", call.command);
  auto append = optional_bool_arg(call, "append", false);
  if (!append) return std::unexpected(append.error());
  auto file = open_below(path, O_WRONLY | O_CREAT | (*append ? O_APPEND : O_TRUNC));
  if (!file && file.error().link) return fail(forbidden_text(path));
  if (!file) return fail("failed to open file at path: {}", path.full().string());
  if (!write_all_bytes(file->get(), *bytes))
    return fail("failed to write file at path: {}", path.full().string());
  return Json(nullptr);
}

// The error_code overload doesn't throw, so a lookup that fails is answered as false and not as a
// rejection.
Result<Json> exists(const fs::path& path, const Invocation&) {
  std::error_code error;
  return Json(fs::exists(path, error));
}

Result<Json> make_dir(const ScopedPath& path, const Invocation& call) {
  auto recursive = optional_bool_arg(call, "recursive", false);
  if (!recursive) return std::unexpected(recursive.error());
  auto made = make_folder_below(path, *recursive);
  if (!made && made.error().link) return fail(forbidden_text(path));
  if (!made)
    return fail("failed to create directory at path: {}: {}", path.full().string(),
                std::generic_category().message(made.error().error_number));
  return Json(nullptr);
}

// Looks at the path itself first, so a link whose target is gone still counts as present. Type,
// size and time then come from the target: a link to a 4-byte file reports isSymlink and isFile as
// true and size 4.
Result<Json> stat(const fs::path& path, const Invocation&) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return fail("failed to stat path: {}", path.string());
  bool symlink = fs::is_symlink(status);
  fs::file_status target = symlink ? fs::status(path, error) : status;
  bool is_file = fs::is_regular_file(target);
  std::uintmax_t size = is_file ? fs::file_size(path, error) : 0;
  // Stays null when the time can't be read; otherwise it holds milliseconds since the Unix epoch,
  // converted from the file clock.
  Json mtime = nullptr;
  auto written = fs::last_write_time(path, error);
  if (!error) {
    auto system = std::chrono::file_clock::to_sys(written);
    mtime =
        std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
  }
  return Json{{"isFile", is_file},
              {"isDirectory", fs::is_directory(target)},
              {"isSymlink", symlink},
              {"size", size},
              {"mtime", mtime}};
}

}  // namespace

Module fs_module() {
  Module module;
  module.name = "fs";
  add_scoped_file_op(module, "read_file", read_file);
  add_scoped_file_op(module, "write_file", write_file);
  add_file_op(module, "exists", exists);
  add_scoped_file_op(module, "mkdir", make_dir);
  add_file_op(module, "stat", stat);
  return module;
}

}  // namespace velm::shell::modules
