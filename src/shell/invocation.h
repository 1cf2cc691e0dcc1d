#pragma once

#include <string>

#include "shell/payload.h"
#include "shell/responder.h"

namespace velm::shell {

// One call from a page: the command name as sent, its arguments, the calling window and the
// responder that answers it.
struct Invocation {
  std::string command;
  Payload payload;
  std::string window_label;
  Responder responder;
};

}  // namespace velm::shell
