#pragma once

#include "net/peer_reach.h"
#include "shell/app.h"

namespace velm::commands {

// Where the application's fetches of peer-chosen addresses may connect: the reach registered
// as managed state (tests register one that admits their loopback servers), else the
// program's own, which refuses every local address.
inline const net::PeerReach& peer_reach_of(const shell::App& app) {
  static constexpr net::PeerReach kProgram;
  const net::PeerReach* registered = app.state<net::PeerReach>();
  return registered != nullptr ? *registered : kProgram;
}

}  // namespace velm::commands
