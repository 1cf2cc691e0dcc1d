#pragma once

#include <filesystem>
#include <string>

#include "shell/result.h"

namespace velm::shell {

// Hands addresses and files to the desktop's default handlers. Callers check the URL scope
// first; implementations start programs with an argument vector, never a shell.
class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  virtual Status open_url(const std::string& url) = 0;
  virtual Status reveal(const std::filesystem::path& path) = 0;
};

// The Linux desktop's opener: xdg-open for addresses, and for reveal the folder that holds
// the file.
class XdgOpener final : public SystemOpener {
 public:
  Status open_url(const std::string& url) override;
  Status reveal(const std::filesystem::path& path) override;
};

}  // namespace velm::shell
