/*
 * Claims the data folder with an exclusive flock on the folder itself, and warns the user when
 * someone else holds it. The lock lives as long as the open descriptor kept in fd_. The warning
 * appears only on a clear false from claim; errors are passed over in silence.
 */
#include "lib/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "shell/modules/dialog_service.h"

namespace velm {

DataFolderLock::~DataFolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<bool> DataFolderLock::claim(const std::filesystem::path& folder) {
  std::lock_guard lock(mutex_);
  // A second open would get its own lock owner and conflict with the first even within this
  // process. The folder is not compared with the one already held.
  if (fd_ >= 0) return true;
  // O_CLOEXEC keeps a program started from this one from inheriting the descriptor and holding the
  // lock after this process ends.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail("open {} failed: {}", folder.string(), std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    return fail("lock {} failed: {}", folder.string(), std::strerror(error));
  }
  fd_ = fd;
  return true;
}

void warn_when_data_folder_shared(shell::App& app) {
  auto* lock = app.state<DataFolderLock>();
  auto folder = app.app_data_dir();
  if (lock == nullptr || !folder) return;
  std::error_code ignored;
  std::filesystem::create_directories(*folder, ignored);
  auto claimed = lock->claim(*folder);
  if (!claimed || *claimed) return;
  shell::MessageDialogRequest notice{
      .title = "Velm",
      .message = fmt::format("另一个 Velm 正在使用数据目录 {}，两边的登录信息和设置可能互相覆盖。",
                             folder->string()),
      .kind = shell::MessageDialogRequest::Kind::Warning,
  };
  app.backend().dialogs().show_message(notice, [](bool) {});
}

}  // namespace velm
