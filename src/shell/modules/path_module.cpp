/*
 * Answers a page's questions about paths, mostly by working on the text alone. Resolving a
 * directory asks the app or the environment for a base folder, and resolve starts from the working
 * directory; the other operations need nothing but their arguments. No file scope is consulted
 * here, since an answer is only text and reading or writing the path is a separate call to another
 * module.
 */
#include <cstdlib>
#include <system_error>

#include "shell/app.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

namespace fs = std::filesystem;

// Maps a directory name to its folder. appData and appConfig share one folder, and a name outside
// this list is an error.
Result<fs::path> directory(App& app, std::string_view name) {
  if (name == "appData" || name == "appConfig") return app.app_data_dir();
  if (name == "appLocalData") return app.app_local_data_dir();
  if (name == "appCache") return app.app_cache_dir();
  if (name == "appLog") return app.app_log_dir();
  if (name == "home") {
    const char* home = std::getenv("HOME");
    // An empty HOME is treated like a missing one; otherwise the answer would be an empty path.
    if (home == nullptr || *home == '\0') return fail("unknown path: home");
    return fs::path(home);
  }
  if (name == "temp") {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) return fail("unknown path: temp");
    return temp;
  }
  return fail("unknown directory `{}`", name);
}

// Accepts only an array made up entirely of strings. One item of another type fails the whole
// call, so no partial list gets joined. An empty array is valid and gives an empty list.
Result<std::vector<std::string>> paths_of(const Invocation& call) {
  const Json* list = member(call, "paths");
  if (list == nullptr || !list->is_array()) {
    return fail("invalid args `paths` for command `{}`: expected an array of strings",
                call.command);
  }
  std::vector<std::string> paths;
  for (const Json& item : *list) {
    if (!item.is_string()) {
      return fail("invalid args `paths` for command `{}`: expected an array of strings",
                  call.command);
    }
    paths.push_back(item.get<std::string>());
  }
  return paths;
}

using PathOp = std::function<Json(const fs::path&, const Invocation&)>;

// Registers an operation that needs just a path and can't fail once the path argument has been
// read, which is why op returns plain Json and not a Result.
void add(Module& module, const std::string& name, PathOp op) {
  module.operations[name] = [op](Invocation call, App&) {
    auto path = text_arg(call, "path");
    if (!path) return void(call.responder.reject(path.error().message));
    call.responder.resolve(op(fs::path(*path), call));
  };
}

}  // namespace

Module path_module() {
  Module module;
  module.name = "path";
  module.operations["resolve_directory"] = [](Invocation call, App& app) {
    auto name = text_arg(call, "directory");
    if (!name) return void(call.responder.reject(name.error().message));
    auto base = directory(app, *name);
    if (!base) return void(call.responder.reject(base.error().message));
    auto rest = optional_text_arg(call, "path");
    // The slash operator lets an absolute right side replace the base, so the result lies below
    // the base folder only for a relative path without enough ".." steps to leave it. Normalizing
    // works on the text and follows no links.
    call.responder.resolve((rest ? *base / *rest : *base).lexically_normal().string());
  };
  module.operations["join"] = [](Invocation call, App&) {
    auto paths = paths_of(call);
    if (!paths) return void(call.responder.reject(paths.error().message));
    fs::path joined;
    // An absolute part discards what came before it: "/a" then "/b" gives "/b". Relative parts are
    // appended, so "/a", "b", "../c" becomes "/a/b/../c" and normalizes to "/a/c".
    for (const auto& part : *paths) joined /= part;
    call.responder.resolve(joined.lexically_normal().string());
  };
  module.operations["resolve"] = [](Invocation call, App&) {
    auto paths = paths_of(call);
    if (!paths) return void(call.responder.reject(paths.error().message));
    std::error_code error;
    // Starting from the working directory makes relative parts absolute; an absolute part still
    // replaces all that precedes it.
    fs::path resolved = fs::current_path(error);
    for (const auto& part : *paths) resolved /= part;
    call.responder.resolve(resolved.lexically_normal().string());
  };
  add(module, "normalize",
      [](const fs::path& p, const Invocation&) { return Json(p.lexically_normal().string()); });
  add(module, "dirname",
      [](const fs::path& p, const Invocation&) { return Json(p.parent_path().string()); });
  add(module, "extname", [](const fs::path& p, const Invocation&) {
    std::string extension = p.extension().string();
    // The library's extension includes the dot, which is dropped here. Only the last one counts,
    // so "b.tar.gz" gives "gz", and a name without an extension gives empty text.
    return Json(extension.empty() ? extension : extension.substr(1));
  });
  add(module, "basename", [](const fs::path& p, const Invocation& call) {
    std::string name = p.filename().string();
    // The ending is compared as plain text, so it must include the dot to remove it: "b.png" with
    // ".png" gives "b", with "png" it gives "b.". An ending that doesn't match leaves the name
    // whole.
    if (auto ext = optional_text_arg(call, "ext"); ext && name.ends_with(*ext)) {
      name.resize(name.size() - ext->size());
    }
    return Json(name);
  });
  add(module, "is_absolute",
      [](const fs::path& p, const Invocation&) { return Json(p.is_absolute()); });
  return module;
}

}  // namespace velm::shell::modules
