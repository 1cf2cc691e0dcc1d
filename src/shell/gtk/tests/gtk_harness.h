#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main_loop_wait.h"
#include "shell/app.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/headless/fake_services.h"

namespace velm::shell::gtk::testing {

// Pages served from memory by path.
class MemoryAssets final : public AssetProvider {
 public:
  explicit MemoryAssets(std::map<std::string, std::string, std::less<>> files)
      : files_(std::move(files)) {}
  std::optional<Bytes> get(std::string_view path) const override;
  void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  // The inline scripts of the page, as the build hashes them.
  std::vector<CspHash> page_hashes(std::string_view path) const override;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

// A recording opener the web views hand new-window addresses to.
class RecordingOpener final : public SystemOpener {
 public:
  explicit RecordingOpener(std::vector<std::string>& opened) : opened_(opened) {}
  Status open_url(const std::string& url) override {
    opened_.push_back(url);
    return ok();
  }
  Status reveal(const std::filesystem::path&) override { return ok(); }

 private:
  std::vector<std::string>& opened_;
};

// Runs an async function body in the window's page and answers its return value as text
// (the body should return a string).
std::string run_in_page(WebKitWebView* view, const std::string& body);

// Invokes from the page and answers "ok:<JSON value>" or "error:<typeof>:<text>".
std::string invoke_script(const std::string& command, const std::string& args_js);

// Waits until the page of the web view shows the bridge object (or, for remote pages, has
// finished loading).
bool wait_for_page(WebKitWebView* view, bool expect_bridge);

// One application on the real GTK backend with temporary folders, the built-in modules and
// three own commands: "echo" (answers its args), "clock" (answers the native steady clock in
// microseconds, finer than the page's clock) and "fail" (rejects with "boom").
class ShellHarness {
 public:
  // The service origins are those the web views may load from although they are local.
  explicit ShellHarness(std::map<std::string, std::string, std::less<>> pages,
                        std::vector<std::string> service_origins = {});
  ~ShellHarness();

  App& app() { return *app_; }
  GtkBackend& backend() { return *backend_; }
  WebKitWebView* view(std::string_view label) const;
  const std::vector<std::string>& opened() const { return opened_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::unique_ptr<platform::FixedFolders> folders_;
  std::unique_ptr<GtkBackend> backend_;
  std::vector<std::string> opened_;
  std::unique_ptr<App> app_;
};

}  // namespace velm::shell::gtk::testing
