/*
 * Keeps the answer callback in a slot that copies of a Responder share. The first settle takes the
 * callback out under the mutex, so later ones find it empty and return false.
 */
#include "shell/responder.h"

namespace velm::shell {

class Responder::Slot {
 public:
  explicit Slot(Deliver deliver) : deliver_(std::move(deliver)) {}
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  ~Slot() { settle(Rejected{kDroppedText}); }

  bool settle(InvokeOutcome outcome) {
    Deliver deliver;
    {
      std::lock_guard lock(mutex_);
      if (!deliver_) return false;
      deliver = std::move(deliver_);
      // A moved-from std::function is unspecified, so it is emptied explicitly.
      deliver_ = nullptr;
    }
    // Runs outside the lock, so the callback may use the Responder again without deadlock.
    deliver(std::move(outcome));
    return true;
  }

  bool answered() const {
    std::lock_guard lock(mutex_);
    return !deliver_;
  }

 private:
  mutable std::mutex mutex_;
  Deliver deliver_;
};

Responder::Responder(Deliver deliver) : slot_(std::make_shared<Slot>(std::move(deliver))) {}

bool Responder::resolve(Json value) const { return slot_->settle(Resolved{std::move(value)}); }

bool Responder::reject(std::string message) const {
  return slot_->settle(Rejected{std::move(message)});
}

bool Responder::answered() const { return slot_->answered(); }

}  // namespace velm::shell
