/*
 * Checks that a Responder delivers exactly one outcome to its callback: the first answer wins,
 * later ones return false, and dropping it unanswered delivers a rejection.
 */
#include "shell/responder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace velm::shell {
namespace {

TEST(ResponderTest, AnswersOnceWhicheverThreadComesFirst) {
  std::vector<InvokeOutcome> outcomes;
  std::mutex mutex;
  {
    Responder responder([&](InvokeOutcome outcome) {
      std::lock_guard lock(mutex);
      outcomes.push_back(std::move(outcome));
    });
    // Declared after responder, so leaving the block joins the threads first. By the time outcomes
    // is read without the lock, no thread is running.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      // Each thread holds a copy, and the copies share one answered state.
      threads.emplace_back([responder, i] { responder.resolve(i); });
    }
  }
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<Resolved>(outcomes.front()));
}

TEST(ResponderTest, DroppedUnansweredRejectsWithText) {
  std::optional<InvokeOutcome> outcome;
  {
    Responder responder([&](InvokeOutcome o) { outcome = std::move(o); });
  }
  ASSERT_TRUE(outcome);
  EXPECT_EQ(std::get<Rejected>(*outcome).message, Responder::kDroppedText);
}

TEST(ResponderTest, LateAnswersAreDiscarded) {
  int deliveries = 0;
  Responder responder([&](InvokeOutcome) { ++deliveries; });
  EXPECT_TRUE(responder.reject("first"));
  EXPECT_FALSE(responder.resolve(1));
  EXPECT_TRUE(responder.answered());
  EXPECT_EQ(deliveries, 1);
}

}  // namespace
}  // namespace velm::shell
