#pragma once

#include <string>
#include <string_view>

namespace velm::emoji_cache {

// The form of a download address kept in a side file: its user name and password, and the
// values of query or fragment fields whose names look like a secret ("token", "sig", "key",
// "auth", …), are each replaced by "sha256-" and 32 hex digits of their SHA-256. The side file
// only compares addresses, never fetches one, so equal addresses keep equal forms and an
// address whose token changed still compares as changed.
std::string address_for_storage(std::string_view address);

}  // namespace velm::emoji_cache
