#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/result.h"

namespace velm::shell::gtk {

struct ContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    webkit_user_content_filter_unref(filter);
  }
};
using ContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

// Compiles a content-blocker rule list into the store folder and answers it, ready for every
// web view's content manager. Waits for WebKit's compiler by running the main context, so it is
// called before any window shows a page (nothing else should be waiting to run yet).
Result<ContentFilterPtr> compile_content_filter(const std::filesystem::path& store_dir,
                                                const std::string& identifier,
                                                const std::string& rules_json);

}  // namespace velm::shell::gtk
