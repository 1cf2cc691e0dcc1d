#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/result.h"

namespace velm::shell::gtk {

struct ContentFilterUnref {
  void operator()(WebKitUserContentFilter* filter) const {
    webkit_user_content_filter_unref(filter);
  }
};
using ContentFilterPtr = std::unique_ptr<WebKitUserContentFilter, ContentFilterUnref>;

// Compiles a content-blocker rule list into the store folder on WebKit's own worker and hands
// the filter, ready for every web view's content manager, or the error to `done` in a later turn
// of the main loop. A list compiled there from the same rules by an earlier start is loaded
// instead: compiling takes WebKit hundreds of milliseconds, and each window's first page waits
// for the filter. Once `cancellable` is cancelled, `done` is never called. Main thread only.
void compile_content_filter(const std::filesystem::path& store_dir, const std::string& identifier,
                            const std::string& rules_json, GCancellable* cancellable,
                            std::function<void(Result<ContentFilterPtr>)> done);

// The filter while it compiles: what needs it waits, and what asks once it is there gets it at
// once. After a failed compilation nothing waiting is ever called. Main thread only.
class ContentFilterGate {
 public:
  using Waiter = std::function<void(WebKitUserContentFilter*)>;

  ContentFilterGate();
  // A compilation still running for the gate ends without calling back into its owner: on a
  // loaded machine it can outlast the owner's life.
  ~ContentFilterGate();
  ContentFilterGate(const ContentFilterGate&) = delete;
  ContentFilterGate& operator=(const ContentFilterGate&) = delete;

  // To hand to the compilation that settles this gate.
  GCancellable* cancellable() const { return cancellable_.get(); }

  bool settled() const { return settled_; }
  void when_ready(Waiter waiter);
  // Hands the compiled filter to everything waiting; a failure drops them.
  void settle(Result<ContentFilterPtr> compiled);

 private:
  GObjectPtr<GCancellable> cancellable_;
  bool settled_ = false;
  ContentFilterPtr filter_;
  std::vector<Waiter> waiting_;
};

}  // namespace velm::shell::gtk
