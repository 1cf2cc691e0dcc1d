#pragma once

#include <string>
#include <vector>

#include "config/runtime_service_origins.h"
#include "net/peer_reach.h"
#include "net/request_guard.h"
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

// Link previews: the application's reach, through the system's proxy.
inline net::PeerRoutes preview_routes_of(const shell::App& app) {
  return net::PeerRoutes(peer_reach_of(app), net::ProxySettings::from_environment(), {});
}

// Sticker and emoji downloads: as link previews, except that the configuration's own services
// (the sticker host among them) are reached wherever they are.
inline net::PeerRoutes sticker_routes_of(const shell::App& app) {
  std::vector<std::string> origins;
  for (const std::string& service : config::runtime_service_origins()) {
    if (auto origin = net::origin_of(service)) origins.push_back(std::move(*origin));
  }
  return net::PeerRoutes(peer_reach_of(app), net::ProxySettings::from_environment(),
                         std::move(origins));
}

}  // namespace velm::commands
