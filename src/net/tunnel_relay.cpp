#include "net/tunnel_relay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/log.h"

namespace velm::net {
namespace {

constexpr std::string_view kRelayLogTarget = "velm_web_proxy";
// What is read from one side at a time; that side is not read again until it has all gone on.
constexpr std::size_t kChunkBytes = 16 * 1024;
// Once the client has closed its side, the far end's answer must keep coming: a far end that is
// quiet this long after that ends the tunnel.
constexpr int kQuietAfterClientClosedMs = 5'000;

using Clock = std::chrono::steady_clock;

// A tunnel under way, with the relay's own record of it.
struct Open {
  Tunnel tunnel;
  Clock::time_point deadline;
  bool client_done = false;    // the client closed its side
  bool upstream_done = false;  // the far end closed its side
  bool upstream_shut = false;  // the far end was told that no more comes
  bool failed = false;
};

enum class Moved { Some, None, Closed, Failed };

// Reads what one side has for the other, if the other has taken all it was owed.
Moved read_into(int from, std::string& into) {
  if (!into.empty()) return Moved::None;
  std::array<char, kChunkBytes> chunk{};
  const ssize_t got = ::recv(from, chunk.data(), chunk.size(), 0);
  if (got > 0) {
    into.assign(chunk.data(), static_cast<std::size_t>(got));
    return Moved::Some;
  }
  if (got == 0) return Moved::Closed;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Moved::None : Moved::Failed;
}

// Sends as much as the side takes now of what it is owed.
Moved write_from(int to, std::string& from) {
  if (from.empty()) return Moved::None;
  const ssize_t sent = ::send(to, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent > 0) {
    from.erase(0, static_cast<std::size_t>(sent));
    return Moved::Some;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Moved::None : Moved::Failed;
}

// A side that is neither read nor written now is left out of the poll, so that its hang-up
// does not wake the relay until the other side has taken what it is owed.
pollfd wanted(int fd, bool read, bool write) {
  const auto events = static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0));
  return {events != 0 ? fd : -1, events, 0};
}

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

}  // namespace

struct TunnelRelay::Loop {
  int idle_timeout_ms;
  shell::UniqueFd wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  std::mutex mutex;
  std::vector<Tunnel> arriving;  // under `mutex`
  bool stopping = false;         // under `mutex`
  std::thread thread;

  explicit Loop(int idle_timeout_ms) : idle_timeout_ms(idle_timeout_ms) {}

  void nudge() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake.get(), &one, sizeof one);
  }

  void stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    nudge();
    if (thread.joinable()) thread.join();
  }

  // The new tunnels; false once the relay stops.
  bool take_arrivals(std::list<Open>& open) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake.get(), &count, sizeof count);
    std::lock_guard lock(mutex);
    if (stopping) return false;
    const auto now = Clock::now();
    for (Tunnel& tunnel : arriving) {
      const int wait_ms = tunnel.upstream_spoke
                              ? idle_timeout_ms
                              : tunnel.first_byte_timeout_ms.value_or(idle_timeout_ms);
      open.push_back(Open{std::move(tunnel), now + std::chrono::milliseconds(wait_ms)});
    }
    arriving.clear();
    return true;
  }

  // Moves what the two sides can take now; false once the tunnel has ended.
  bool step(Open& open, short client_events, short upstream_events) {
    Tunnel& t = open.tunnel;
    bool moved = false;
    const auto note = [&](Moved result) {
      if (result == Moved::Some) moved = true;
      if (result == Moved::Failed) open.failed = true;
    };
    if ((upstream_events & POLLOUT) != 0) note(write_from(t.upstream.get(), t.to_upstream));
    if ((client_events & POLLOUT) != 0) note(write_from(t.client.get(), t.to_client));
    if (!open.upstream_done && (upstream_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const Moved read = read_into(t.upstream.get(), t.to_client);
      if (read == Moved::Closed) open.upstream_done = true;
      if (read == Moved::Some) t.upstream_spoke = true;
      note(read);
      // Passed on at once where the client takes it, so that the next read can follow.
      note(write_from(t.client.get(), t.to_client));
    }
    if (!open.client_done && (client_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const Moved read = read_into(t.client.get(), t.to_upstream);
      if (read == Moved::Closed) {
        open.client_done = true;
        open.deadline = std::min(
            open.deadline, Clock::now() + std::chrono::milliseconds(kQuietAfterClientClosedMs));
      }
      note(read);
      note(write_from(t.upstream.get(), t.to_upstream));
    }
    // An error on either side ends the tunnel.
    if ((client_events & POLLERR) != 0 || (upstream_events & POLLERR) != 0) return false;
    if (open.failed) return false;
    if (open.upstream_done && t.to_client.empty()) return false;
    if (open.client_done && t.to_upstream.empty() && !open.upstream_shut) {
      ::shutdown(t.upstream.get(), SHUT_WR);
      open.upstream_shut = true;
    }
    if (moved && t.upstream_spoke) {
      const int quiet_ms =
          open.client_done ? std::min(idle_timeout_ms, kQuietAfterClientClosedMs) : idle_timeout_ms;
      open.deadline = Clock::now() + std::chrono::milliseconds(quiet_ms);
    }
    return true;
  }

  void run() {
    std::list<Open> open;
    std::vector<pollfd> fds;
    while (true) {
      fds.assign({{wake.get(), POLLIN, 0}});
      int timeout_ms = -1;
      for (const Open& o : open) {
        const Tunnel& t = o.tunnel;
        const bool read_client = !o.client_done && t.to_upstream.empty();
        const bool read_upstream = !o.upstream_done && t.to_client.empty();
        fds.push_back(wanted(t.client.get(), read_client, !t.to_client.empty()));
        fds.push_back(wanted(t.upstream.get(), read_upstream, !t.to_upstream.empty()));
        const int left = ms_left(o.deadline);
        timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
      }
      const int n = ::poll(fds.data(), fds.size(), timeout_ms);
      if (n < 0 && errno != EINTR) {
        log::at(log::Level::Error, kRelayLogTarget, "the tunnels' relay stopped: {}",
                std::strerror(errno));
        return;
      }
      std::size_t at = 1;
      const auto now = Clock::now();
      for (auto it = open.begin(); it != open.end(); at += 2) {
        const short client_events = n > 0 ? fds[at].revents : 0;
        const short upstream_events = n > 0 ? fds[at + 1].revents : 0;
        const bool stepped = (client_events == 0 && upstream_events == 0) ||
                             step(*it, client_events, upstream_events);
        const bool alive = stepped && it->deadline > now;
        it = alive ? std::next(it) : open.erase(it);
      }
      // Tunnels that came meanwhile are polled from the next turn on.
      if (n > 0 && fds[0].revents != 0 && !take_arrivals(open)) return;
    }
  }
};

Result<std::unique_ptr<TunnelRelay>> TunnelRelay::start(int idle_timeout_ms) {
  auto loop = std::make_unique<Loop>(idle_timeout_ms);
  if (!loop->wake) return fail("the tunnels' relay cannot start: {}", std::strerror(errno));
  loop->thread = std::thread([raw = loop.get()] { raw->run(); });
  return std::unique_ptr<TunnelRelay>(new TunnelRelay(std::move(loop)));
}

TunnelRelay::TunnelRelay(std::unique_ptr<Loop> loop) : loop_(std::move(loop)) {}

TunnelRelay::~TunnelRelay() { loop_->stop(); }

void TunnelRelay::adopt(Tunnel tunnel) {
  {
    std::lock_guard lock(loop_->mutex);
    if (loop_->stopping) return;
    loop_->arriving.push_back(std::move(tunnel));
  }
  loop_->nudge();
}

}  // namespace velm::net
