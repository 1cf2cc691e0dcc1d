/*
 * Appends lines to one file and renames it away when the next line would not fit. Opening creates
 * or continues the file and sets it aside at once if it is already full. A write then takes the
 * mutex, rotates if needed, reopens a closed file and appends. The private helpers take no lock
 * themselves: they run under the one in write, or before the object is shared.
 */
#include "lib/logging/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/logging/log_line.h"

namespace velm::logging {

LogFile::LogFile(std::filesystem::path folder, std::string base, WallClock clock, std::size_t limit)
    : folder_(std::move(folder)), base_(std::move(base)), clock_(std::move(clock)), limit_(limit) {}

LogFile::~LogFile() { close_current(); }

Result<std::unique_ptr<LogFile>> LogFile::open(std::filesystem::path folder, std::string base,
                                               WallClock clock, std::size_t limit_bytes) {
  std::unique_ptr<LogFile> file(
      new LogFile(std::move(folder), std::move(base), std::move(clock), limit_bytes));
  if (auto opened = file->open_current(); !opened) return std::unexpected(opened.error());
  if (file->size_ >= file->limit_) {
    if (auto moved = file->set_aside(); !moved) return std::unexpected(moved.error());
  }
  return file;
}

std::size_t LogFile::size() const {
  std::lock_guard lock(mutex_);
  return size_;
}

Status LogFile::open_current() {
  auto name = path();
  // Log lines can tell what the user did: only the user may read them, older files too.
  fd_ = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return fail("{}: {}", name.string(), std::strerror(errno));
  // The mode given to open counts only when the file is created, so this narrows one that already
  // existed.
  if (::fchmod(fd_, 0600) != 0) return fail("{}: {}", name.string(), std::strerror(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return fail("{}: {}", name.string(), std::strerror(errno));
  size_ = static_cast<std::size_t>(info.st_size);
  return ok();
}

void LogFile::close_current() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 tells write to reopen and makes a second close harmless.
  fd_ = -1;
}

Status LogFile::set_aside() {
  close_current();
  std::error_code error;
  auto current = path();
  if (std::filesystem::exists(current, error)) {
    std::string stamp = set_aside_stamp(clock_());
    auto target = folder_ / fmt::format("{}_{}.log", base_, stamp);
    // A rename on POSIX replaces an existing target, so a free name is looked for first.
    for (int counter = 1; std::filesystem::exists(target, error); ++counter) {
      target = folder_ / fmt::format("{}_{}_{}.log", base_, stamp, counter);
    }
    std::filesystem::rename(current, target, error);
    if (error) return fail("{}: {}", current.string(), error.message());
  }
  return open_current();
}

Status LogFile::write(std::string_view line) {
  std::lock_guard lock(mutex_);
  // With a limit of 100 and 90 bytes held, a line of 10 still fits and one of 11 rotates. An empty
  // file takes a line of any length, since rotating could not make more room.
  if (size_ != 0 && size_ + line.size() > limit_) {
    if (auto moved = set_aside(); !moved) return moved;
  }
  // A failed set-aside can leave the file closed with the old size, and a shorter line that fits
  // then arrives here.
  if (fd_ < 0) {
    if (auto reopened = open_current(); !reopened) return reopened;
  }
  std::size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("{}: {}", path().string(), std::strerror(errno));
    written += static_cast<std::size_t>(n);
  }
  size_ += written;
  return ok();
}

}  // namespace velm::logging
