#pragma once

#include <nlohmann/json.hpp>

namespace velm {

// Key order matters in answers (records are written in their declared order).
using Json = nlohmann::ordered_json;

}  // namespace velm
