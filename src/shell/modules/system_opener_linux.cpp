#include "platform/process.h"
#include "shell/modules/system_opener.h"

namespace velm::shell {
namespace {

constexpr const char* kXdgOpen = "/usr/bin/xdg-open";

}  // namespace

Status XdgOpener::open_url(const std::string& url) {
  // "--" would be taken as a file name by xdg-open; a leading "-" is refused instead.
  if (url.starts_with('-')) return fail("invalid url");
  return platform::spawn_detached(kXdgOpen, {url});
}

Status XdgOpener::reveal(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return fail("path not found: {}", path.string());
  std::filesystem::path folder =
      std::filesystem::is_directory(path, error) ? path : path.parent_path();
  return platform::spawn_detached(kXdgOpen, {folder.string()});
}

}  // namespace velm::shell
