#pragma once

#include <string>
#include <vector>

namespace velm::net {

// The domains of the vendor's chat cloud that its web SDK connects to (sign-in, the long-lived
// web socket, its reports), for the web views' proxy to keep room for.
std::vector<std::string> chat_cloud_domains();

}  // namespace velm::net
