/*
 * Scripts and records the shell's desktop services for tests. A test queues answers or sets a
 * failure first, the shell calls the service interface, and the test then reads back the recorded
 * requests. The state has no locking, so calls from several threads need ordering from outside.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/modules/dialog_service.h"
#include "shell/modules/notifier.h"
#include "shell/modules/system_opener.h"

namespace velm::shell::headless {

// Answers dialogs from queued answers, right away; with nothing queued a message dialog is
// declined and a file dialog cancelled.
class FakeDialogs final : public DialogService {
 public:
  void show_message(const MessageDialogRequest& request, std::function<void(bool)> done) override;
  void pick_files(const FileDialogRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done) override;

  // Answers are used once, oldest first, one for each message dialog.
  void answer_next_message(bool accepted) { message_answers_.push_back(accepted); }
  // An empty list is a valid answer and looks the same to the caller as a cancelled pick.
  void answer_next_pick(std::vector<std::filesystem::path> paths) {
    pick_answers_.push_back(std::move(paths));
  }
  const std::vector<MessageDialogRequest>& messages() const { return messages_; }
  const std::vector<FileDialogRequest>& picks() const { return picks_; }

 private:
  std::deque<bool> message_answers_;
  std::deque<std::vector<std::filesystem::path>> pick_answers_;
  std::vector<MessageDialogRequest> messages_;
  std::vector<FileDialogRequest> picks_;
};

class FakeNotifier final : public Notifier {
 public:
  void notify(const DesktopNotification& notification,
              std::function<void(Result<std::uint32_t>)> done) override;

  // Nothing clears the failure, so it applies to each later notify.
  void fail_with(std::string message) { failure_ = std::move(message); }
  const std::vector<DesktopNotification>& shown() const { return shown_; }

 private:
  std::optional<std::string> failure_;
  std::vector<DesktopNotification> shown_;
};

// Keeps the urls and paths in call order and reports success without touching the system.
class FakeOpener final : public SystemOpener {
 public:
  Status open_url(const std::string& url) override;
  Status reveal(const std::filesystem::path& path) override;

  const std::vector<std::string>& opened() const { return opened_; }
  const std::vector<std::filesystem::path>& revealed() const { return revealed_; }

 private:
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> revealed_;
};

}  // namespace velm::shell::headless
