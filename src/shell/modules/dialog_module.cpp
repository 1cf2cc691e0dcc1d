/*
 * Turns page calls into message and file dialog requests and hands them to the backend's dialog
 * service. Arguments are checked first and a bad one rejects the call before a dialog is
 * requested; otherwise the answer is given from a callback that holds its own copy of the
 * responder. Paths that come back from a file dialog are added to the application's file scope
 * before the page learns of them.
 */
#include "shell/app.h"
#include "shell/bridge/page_scripts.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"
#include "shell/modules/dialog_service.h"

namespace velm::shell::modules {
namespace {

// The returned handle does not own the window and does not keep it alive. It is null when the
// calling window is not found, which leaves the request without a parent.
void* parent_of(const Invocation& call, App& app) {
  auto window = app.get_window(call.window_label);
  return window ? window->native_handle() : nullptr;
}

// Only "message" is required. A missing or non-string title becomes the product name, and labels
// that are not given stay unset.
Result<MessageDialogRequest> message_request(const Invocation& call, App& app,
                                             MessageDialogRequest::Buttons buttons) {
  auto message = text_arg(call, "message");
  if (!message) return std::unexpected(message.error());
  MessageDialogRequest request;
  request.message = *message;
  request.title = optional_text_arg(call, "title").value_or(app.context().config.product_name);
  request.buttons = buttons;
  request.ok_label = optional_text_arg(call, "okLabel");
  request.cancel_label = optional_text_arg(call, "cancelLabel");
  std::string kind = optional_text_arg(call, "kind").value_or("info");
  // Only these two texts set the kind; "info" and unknown texts alike keep the request's default,
  // so an unknown kind is not an error.
  if (kind == "warning") {
    request.kind = MessageDialogRequest::Kind::Warning;
  } else if (kind == "error") {
    request.kind = MessageDialogRequest::Kind::Error;
  }
  request.parent = parent_of(call, app);
  return request;
}

// One factory serves all three message operations. The button set is captured by value because the
// returned handler outlives this call.
Module::Operation message_op(MessageDialogRequest::Buttons buttons) {
  return [buttons](Invocation call, App& app) {
    auto request = message_request(call, app, buttons);
    if (!request) return void(call.responder.reject(request.error().message));
    // The callback gets its own copy, as the call is a parameter of this handler and is gone once
    // the handler returns, perhaps before the user has chosen.
    Responder responder = call.responder;
    app.backend().dialogs().show_message(
        *request, [responder](bool accepted) { responder.resolve(accepted); });
  };
}

// A missing or null list means no filters. An entry without an "extensions" array fails the whole
// call instead of being skipped.
Result<std::vector<FileFilter>> filters_of(const Invocation& call) {
  std::vector<FileFilter> filters;
  const Json* list = member(call, "filters");
  if (list == nullptr || list->is_null()) return filters;
  if (!list->is_array()) return fail("invalid args `filters`: expected an array");
  for (const Json& entry : *list) {
    if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) {
      return fail("invalid args `filters`: expected {name, extensions}");
    }
    FileFilter filter;
    filter.name = entry.value("name", "");
    for (const Json& extension : entry["extensions"]) {
      // Extensions that are not strings are passed over: ["png", 5] gives just "png".
      if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Shared by "open" and "save". A title or default path of the wrong type counts as missing, while
// a wrong type for "multiple", "directory" or "filters" is an error.
Result<FileDialogRequest> file_request(const Invocation& call, App& app,
                                       FileDialogRequest::Mode mode) {
  FileDialogRequest request;
  request.mode = mode;
  request.title = optional_text_arg(call, "title").value_or("");
  if (auto path = optional_text_arg(call, "defaultPath")) request.default_path = *path;
  auto multiple = optional_bool_arg(call, "multiple", false);
  if (!multiple) return std::unexpected(multiple.error());
  auto directory = optional_bool_arg(call, "directory", false);
  if (!directory) return std::unexpected(directory.error());
  auto filters = filters_of(call);
  if (!filters) return std::unexpected(filters.error());
  request.multiple = *multiple;
  request.directory = *directory;
  request.filters = std::move(*filters);
  request.parent = parent_of(call, app);
  return request;
}

}  // namespace

Module dialog_module() {
  Module module;
  module.name = "dialog";
  module.page_script = std::string(bridge::dialog_script());
  // These three differ only in their buttons; each answers with the boolean the dialog reports.
  module.operations["message"] = message_op(MessageDialogRequest::Buttons::Ok);
  module.operations["ask"] = message_op(MessageDialogRequest::Buttons::YesNo);
  module.operations["confirm"] = message_op(MessageDialogRequest::Buttons::OkCancel);
  // Picked files and folders join the file scope until the program ends.
  module.operations["open"] = [](Invocation call, App& app) {
    auto request = file_request(call, app, FileDialogRequest::Mode::Open);
    if (!request) return void(call.responder.reject(request.error().message));
    Responder responder = call.responder;
    // Copied out because the request is local to this handler, while the callback needs both flags
    // when the paths arrive.
    bool multiple = request->multiple;
    bool directory = request->directory;
    // The application is captured by reference, so it must outlive any dialog that is still open.
    app.backend().dialogs().pick_files(
        *request, [responder, multiple, directory, &app](std::vector<std::filesystem::path> paths) {
          // No paths give null and leave the file scope as it was; the check also makes front()
          // below valid.
          if (paths.empty()) return void(responder.resolve(nullptr));
          // Runs before the answer, so the page can use a path as soon as it has it. Every
          // returned path is added, even when only the first is answered.
          for (const auto& path : paths) app.file_scope().add_picked(path, directory);
          // The shape of the answer follows the request, not the number of paths: with "multiple"
          // set, one picked file still gives an array of one.
          if (!multiple) return void(responder.resolve(paths.front().string()));
          Json list = Json::array();
          for (const auto& path : paths) list.push_back(path.string());
          responder.resolve(std::move(list));
        });
  };
  module.operations["save"] = [](Invocation call, App& app) {
    auto request = file_request(call, app, FileDialogRequest::Mode::Save);
    if (!request) return void(call.responder.reject(request.error().message));
    Responder responder = call.responder;
    app.backend().dialogs().pick_files(*request,
                                       [responder, &app](std::vector<std::filesystem::path> paths) {
                                         if (paths.empty()) return void(responder.resolve(nullptr));
                                         // Passes false whatever "directory" held, and adds only
                                         // the first path, the one that is answered.
                                         app.file_scope().add_picked(paths.front(), false);
                                         responder.resolve(paths.front().string());
                                       });
  };
  return module;
}

}  // namespace velm::shell::modules
