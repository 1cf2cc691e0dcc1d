/*
 * Runs posted tasks on the GLib default main context. Each task is boxed on the heap and handed to
 * a GLib source, which calls run_task once and then delete_task.
 */
#include "shell/gtk/glib_executor.h"

#include <glib.h>

#include <memory>

#include "shell/log.h"

namespace velm::shell::gtk {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  // Exceptions stop here, as they must not unwind through GLib's C frames.
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "main-thread task failed: {}", e.what());
  } catch (...) {
    log::at(log::Level::Error, "velm_shell", "main-thread task failed");
  }
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { std::unique_ptr<Task> owned(static_cast<Task*>(data)); }

}  // namespace

// Must be constructed on the main thread, whose id is recorded here for on_main_thread.
GlibExecutor::GlibExecutor() : main_thread_(std::this_thread::get_id()) {}

void GlibExecutor::post(std::function<void()> task) {
  auto boxed = std::make_unique<Task>(std::move(task));
  // Default priority instead of the lower idle one, so tasks do not wait behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, boxed.release(), delete_task);
}

void GlibExecutor::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto boxed = std::make_unique<Task>(std::move(task));
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     boxed.release(), delete_task);
}

bool GlibExecutor::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

}  // namespace velm::shell::gtk
