#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velm::shell {

struct MessageDialogRequest {
  enum class Kind { Info, Warning, Error };
  enum class Buttons { Ok, OkCancel, YesNo };

  std::string title;
  std::string message;
  Kind kind = Kind::Info;
  Buttons buttons = Buttons::Ok;
  std::optional<std::string> ok_label;
  std::optional<std::string> cancel_label;
  // The backend's window object the dialog belongs to; may be null.
  void* parent = nullptr;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  enum class Mode { Open, Save };

  Mode mode = Mode::Open;
  std::string title;
  std::optional<std::filesystem::path> default_path;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  void* parent = nullptr;
};

// Native message and file dialogs. Both calls return at once; `done` runs later on the main
// thread, exactly once.
class DialogService {
 public:
  virtual ~DialogService() = default;

  // done(true) when the user accepted (OK / Yes), false otherwise.
  virtual void show_message(const MessageDialogRequest& request,
                            std::function<void(bool accepted)> done) = 0;
  // done(paths): empty when the user cancelled.
  virtual void pick_files(const FileDialogRequest& request,
                          std::function<void(std::vector<std::filesystem::path>)> done) = 0;
};

}  // namespace velm::shell
