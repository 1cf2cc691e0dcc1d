#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "shell/json.h"

namespace velm::shell {

struct Resolved {
  Json value;
};
struct Rejected {
  std::string message;
};
using InvokeOutcome = std::variant<Resolved, Rejected>;

// Answers one invocation exactly once, from any thread. Copies share one slot; when the last
// copy goes away unanswered (a task that threw or was dropped) the call is rejected instead of
// leaving the page's promise pending.
class Responder {
 public:
  using Deliver = std::function<void(InvokeOutcome)>;

  static constexpr const char* kDroppedText = "command ended without an answer";

  explicit Responder(Deliver deliver);

  // Returns false when the invocation was already answered; the outcome is then discarded.
  bool resolve(Json value) const;
  bool reject(std::string message) const;
  bool answered() const;

 private:
  class Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace velm::shell
