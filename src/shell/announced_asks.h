#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace velm::shell {

// The permission requests that a local page's top document said it was about to make. A
// permission request does not tell which frame made it; the top document announces its own
// through the bridge, which no frame can reach, so a request that no announcement covers came
// from a frame and is not judged as the app's own. An announcement is taken by the request it
// covers, or withdrawn when its call settled without one.
class AnnouncedAsks {
 public:
  // Kinds are the permission store's names ("camera", "microphone", "geolocation", …).
  void announce(std::uint64_t id, std::set<std::string> kinds);
  void withdraw(std::uint64_t id);
  // Whether an announcement covers every kind; the oldest such one is used up.
  bool take(const std::vector<std::string>& kinds);

  // Calls whose answer never came do not pile up past this.
  static constexpr std::size_t kMaxPending = 16;

 private:
  struct Announcement {
    std::uint64_t id = 0;
    std::set<std::string> kinds;
  };
  std::mutex mutex_;
  std::deque<Announcement> pending_;
};

}  // namespace velm::shell
