/*
 * Records dialog, notification and opener requests and answers them before the call returns, from
 * queued answers or a preset failure.
 */
#include "shell/headless/fake_services.h"

namespace velm::shell::headless {

void FakeDialogs::show_message(const MessageDialogRequest& request,
                               std::function<void(bool)> done) {
  messages_.push_back(request);
  bool accepted = false;
  if (!message_answers_.empty()) {
    accepted = message_answers_.front();
    // Popped before done runs, so a callback that opens another dialog takes the next answer, not
    // this one again.
    message_answers_.pop_front();
  }
  done(accepted);
}

void FakeDialogs::pick_files(const FileDialogRequest& request,
                             std::function<void(std::vector<std::filesystem::path>)> done) {
  picks_.push_back(request);
  std::vector<std::filesystem::path> paths;
  if (!pick_answers_.empty()) {
    paths = std::move(pick_answers_.front());
    pick_answers_.pop_front();
  }
  done(std::move(paths));
}

void FakeNotifier::notify(const DesktopNotification& notification,
                          std::function<void(Result<std::uint32_t>)> done) {
  // A failed notification is not added to shown_.
  if (failure_) return done(fail(*failure_));
  shown_.push_back(notification);
  // The id is the count so far: 1 for the first, 2 for the second.
  done(static_cast<std::uint32_t>(shown_.size()));
}

Status FakeOpener::open_url(const std::string& url) {
  opened_.push_back(url);
  return ok();
}

Status FakeOpener::reveal(const std::filesystem::path& path) {
  revealed_.push_back(path);
  return ok();
}

}  // namespace velm::shell::headless
