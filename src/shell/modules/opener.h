#pragma once

#include <optional>
#include <string>

#include "shell/result.h"

namespace velm::shell {
class App;
}

namespace velm::shell::modules {

// Hands the address to the system opener when the opener scope admits it; fails with "Not
// allowed to open url …" otherwise.
Status open_url_in_scope(App& app, const std::string& url,
                         const std::optional<std::string>& program);

}  // namespace velm::shell::modules
