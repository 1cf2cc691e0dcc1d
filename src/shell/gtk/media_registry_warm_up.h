#pragma once

#include <thread>

namespace velm::shell::gtk {

// Brings the media framework's plugin registry up to date on a thread of its own, at a low
// priority, so that the web process finds it current. WebKit initialises that framework on the
// page's thread at the first media use of a page (after sign-in, the call engine's device list);
// with no registry yet, as on a first start or after the plugins changed, it first loads every
// plugin to describe it, and the page stood still for that (about 0.3 s, over 1 s on a busy
// machine) between the sign-in and the first conversation rows. Here the same work runs while
// the sign-in view waits for the user; a later start only checks the registry (some tens of ms
// on this thread). The thread is joined at destruction.
class MediaRegistryWarmUp {
 public:
  MediaRegistryWarmUp();
  MediaRegistryWarmUp(const MediaRegistryWarmUp&) = delete;
  MediaRegistryWarmUp& operator=(const MediaRegistryWarmUp&) = delete;
  ~MediaRegistryWarmUp() = default;

 private:
  std::jthread thread_;
};

}  // namespace velm::shell::gtk
