/*
 * Replaces the native window calls with fakes that append a word to an operation log and ignore
 * the handle, so a null one will do.
 */
#pragma once

#include <string>

#include "platform/corner_rounder.h"
#include "platform/fakes/operation_log.h"
#include "platform/window_raiser.h"

namespace velm::platform::fakes {

// Writes "native_raise" per call (the handle's value is the test's own business).
class FakeWindowRaiser final : public WindowRaiser {
 public:
  // Pass one log to several fakes to check the order across them; by default each fake gets its
  // own.
  explicit FakeWindowRaiser(OperationLog log = make_operation_log()) : log_(std::move(log)) {}
  void raise(void*) override { log_->push_back("native_raise"); }
  const OperationLog& log() const { return log_; }

 private:
  OperationLog log_;
};

class FakeCornerRounder final : public CornerRounder {
 public:
  explicit FakeCornerRounder(OperationLog log = make_operation_log()) : log_(std::move(log)) {}
  void round_corners(void*) override { log_->push_back("round_corners"); }
  const OperationLog& log() const { return log_; }

 private:
  OperationLog log_;
};

}  // namespace velm::platform::fakes
