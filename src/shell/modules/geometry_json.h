#pragma once

#include "shell/geometry.h"
#include "shell/json.h"

namespace velm::shell::modules {

// Answers in physical pixels: {x, y}, {width, height}, and monitors as
// {name, position, size, workArea: {position, size}, scaleFactor}.
Json to_json(const PhysicalPosition& position);
Json to_json(const PhysicalSize& size);
Json to_json(const Monitor& monitor);

}  // namespace velm::shell::modules
