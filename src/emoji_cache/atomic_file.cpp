/*
 * Reads whole files and replaces them in one step. A write goes to a partial file beside the
 * target, which is closed and then renamed over it, so each failure before the rename leaves the
 * old target untouched.
 */
#include "emoji_cache/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "emoji_cache/key_files.h"

namespace velm::emoji_cache {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Reads errno, so it must run before any other call that could change it.
std::string os_error_text() { return std::strerror(errno); }

}  // namespace

Result<void> write_file_atomically(const std::filesystem::path& target,
                                   std::span<const unsigned char> bytes) {
  std::filesystem::path partial = partial_path_for(target);
  auto discard = [&](std::string message) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    return fail(std::move(message));
  };
  // Only the user may read the cache; a partial file left by an earlier run is reopened and
  // truncated, and its mode set again.
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(os_error_text());
  // The mode given to open applies only to a newly created file, and the umask can narrow it.
  if (::fchmod(fd, 0600) != 0) {
    // Saved before close, which may overwrite errno.
    std::string message = os_error_text();
    ::close(fd);
    return discard(message);
  }
  // From here the stream owns the descriptor, and closing the stream closes both.
  UniqueFile file(::fdopen(fd, "wb"));
  if (!file) {
    std::string message = os_error_text();
    ::close(fd);
    return discard(message);
  }
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
    std::string message = os_error_text();
    file.reset();
    return discard(message);
  }
  // Released first because fclose ends the stream even when it fails, and the deleter must not
  // close it again. Its result matters, as buffered bytes may be written only now.
  if (std::fclose(file.release()) != 0) return discard(os_error_text());
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  if (error) return discard(error.message());
  return ok();
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) return fail(os_error_text());
  std::string bytes;
  char buffer[64 * 1024];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, got);
  // fread gives 0 both at the end and on an error; only this test tells a complete file from a
  // broken read.
  if (std::ferror(file.get())) return fail(os_error_text());
  return bytes;
}

}  // namespace velm::emoji_cache
