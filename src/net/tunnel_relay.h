#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "shell/unique_fd.h"
#include "shell/result.h"

namespace velm::net {

// What a tunnel holds of its proxy while it is open (its place under the proxy's caps); given
// back when the tunnel closes.
class TunnelLease {
 public:
  virtual ~TunnelLease() = default;
};

// An established tunnel as the relay takes it over: both non-blocking sockets, what each side is
// still owed, and whether the far end has already spoken.
struct Tunnel {
  shell::UniqueFd client;
  shell::UniqueFd upstream;
  std::string to_client;
  std::string to_upstream;
  bool upstream_spoke = false;
  // Until it has, the far end's first byte comes this soon after the relay takes the tunnel
  // (none: the idle time), so that a server that accepts and never answers holds nothing long.
  std::optional<int> first_byte_timeout_ms;
  std::unique_ptr<TunnelLease> lease;
};

// Copies the bytes of every established tunnel between its two sides on one thread of its own,
// without a thread per tunnel: a tunnel ends when the far side closes (once what it sent has
// reached the client), when either socket fails, at its deadline, or when the relay goes. A
// client that closes its side only ends the far end's input.
class TunnelRelay {
 public:
  // A tunnel whose far end has spoken ends once neither side has sent anything for the idle
  // time.
  static Result<std::unique_ptr<TunnelRelay>> start(int idle_timeout_ms);
  TunnelRelay(const TunnelRelay&) = delete;
  TunnelRelay& operator=(const TunnelRelay&) = delete;
  // Ends every tunnel and waits for the relay's thread.
  ~TunnelRelay();

  void adopt(Tunnel tunnel);

  struct Loop;

 private:
  explicit TunnelRelay(std::unique_ptr<Loop> loop);
  std::unique_ptr<Loop> loop_;
};

}  // namespace velm::net
