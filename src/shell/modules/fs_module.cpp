#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "shell/app.h"
#include "shell/modules/args.h"
#include "shell/modules/base64.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

namespace fs = std::filesystem;

using FileOp = std::function<Result<Json>(const fs::path&, const Invocation&)>;

// Checks the path against the file scope, then runs the file work off the main thread.
void add(Module& module, const std::string& name, FileOp op) {
  module.operations[name] = [op](Invocation call, App& app) {
    auto path = text_arg(call, "path");
    if (!path) return void(call.responder.reject(path.error().message));
    auto admitted = app.file_scope().check(*path);
    if (!admitted) return void(call.responder.reject(admitted.error().message));
    app.runtime().spawn(
        [op, call = std::move(call), admitted = *admitted] { answer(call, op(admitted, call)); });
  };
}

Result<Json> read_file(const fs::path& path, const Invocation&) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("failed to open file at path: {}", path.string());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return fail("failed to read file at path: {}", path.string());
  return Json(base64_encode(bytes));
}

Result<Json> write_file(const fs::path& path, const Invocation& call) {
  auto data = text_arg(call, "data");
  if (!data) return std::unexpected(data.error());
  auto bytes = base64_decode(*data);
  if (!bytes) return fail("invalid args `data` for command `{}`: expected base64", call.command);
  auto append = optional_bool_arg(call, "append", false);
  if (!append) return std::unexpected(append.error());
  std::ofstream out(path, std::ios::binary | (*append ? std::ios::app : std::ios::trunc));
  if (!out) return fail("failed to open file at path: {}", path.string());
  out.write(reinterpret_cast<const char*>(bytes->data()),
            static_cast<std::streamsize>(bytes->size()));
  if (!out.flush()) return fail("failed to write file at path: {}", path.string());
  return Json(nullptr);
}

Result<Json> exists(const fs::path& path, const Invocation&) {
  std::error_code error;
  return Json(fs::exists(path, error));
}

Result<Json> make_dir(const fs::path& path, const Invocation& call) {
  auto recursive = optional_bool_arg(call, "recursive", false);
  if (!recursive) return std::unexpected(recursive.error());
  std::error_code error;
  if (*recursive) {
    fs::create_directories(path, error);
  } else {
    fs::create_directory(path, error);
  }
  if (error)
    return fail("failed to create directory at path: {}: {}", path.string(), error.message());
  return Json(nullptr);
}

Result<Json> stat(const fs::path& path, const Invocation&) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status)) return fail("failed to stat path: {}", path.string());
  bool symlink = fs::is_symlink(status);
  fs::file_status target = symlink ? fs::status(path, error) : status;
  bool is_file = fs::is_regular_file(target);
  std::uintmax_t size = is_file ? fs::file_size(path, error) : 0;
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
  add(module, "read_file", read_file);
  add(module, "write_file", write_file);
  add(module, "exists", exists);
  add(module, "mkdir", make_dir);
  add(module, "stat", stat);
  return module;
}

}  // namespace velm::shell::modules
