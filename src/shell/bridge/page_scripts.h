#pragma once

#include <string_view>

namespace velm::shell::bridge {

// The scripts injected into local pages, embedded from the .js files beside this header.
// The bridge and its channel are function expressions awaiting their configuration; the others
// run as they are.
std::string_view bridge_script();
std::string_view channel_script();
std::string_view dialog_script();
std::string_view notification_script();
std::string_view opener_script();

}  // namespace velm::shell::bridge
