/*
 * Tests that a permission request passes only when one pending announcement names everything it
 * asks for, and that passing uses that announcement up.
 */
#include "shell/announced_asks.h"

#include <gtest/gtest.h>

namespace velm::shell {
namespace {


TEST(AnnouncedAsksTest, ARequestIsTheTopDocumentsOnlyWhenAnAnnouncementCoversIt) {
  AnnouncedAsks asks;
  EXPECT_FALSE(asks.take({"camera"}));  // nothing announced: a frame's
  asks.announce(1, {"camera", "microphone"});
  EXPECT_FALSE(asks.take({"geolocation"}));
  EXPECT_FALSE(asks.take({}));
  EXPECT_TRUE(asks.take({"microphone"}));
  EXPECT_FALSE(asks.take({"microphone"}));  // used up

  asks.announce(2, {"camera"});
  EXPECT_FALSE(asks.take({"camera", "microphone"}));
  asks.withdraw(2);  // its call settled without a request
  EXPECT_FALSE(asks.take({"camera"}));

  // Announcement 3 lacks the camera, so the double request must use up 4 and leave 3 for the last
  // take.
  asks.announce(3, {"microphone"});
  asks.announce(4, {"camera", "microphone"});
  EXPECT_TRUE(asks.take({"camera", "microphone"}));  // the one that covers it
  asks.withdraw(4);
  EXPECT_TRUE(asks.take({"microphone"}));
}

TEST(AnnouncedAsksTest, UnansweredAnnouncementsDoNotPileUp) {
  AnnouncedAsks asks;
  // The ids run from 0 to kMaxPending inclusive, one more than may stay pending.
  for (std::uint64_t id = 0; id <= AnnouncedAsks::kMaxPending; ++id) asks.announce(id, {"camera"});
  std::size_t taken = 0;
  while (asks.take({"camera"})) ++taken;
  EXPECT_EQ(taken, AnnouncedAsks::kMaxPending);
}

}  // namespace
}  // namespace velm::shell
