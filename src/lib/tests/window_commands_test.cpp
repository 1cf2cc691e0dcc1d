/*
 * Tests the window commands as a page calls them, and the styling of the main window at start-up.
 * Effects are read from two records: the headless window's own operations, and log_, where the
 * fakes for native raising and corner rounding write. The fixture builds the tray as well, because
 * closing with "hide" depends on whether an icon is shown. Timers run on the backend's clock,
 * which the tests advance by hand, and exit codes are seen by making the call inside
 * run_event_loop().
 */
#include <gtest/gtest.h>

#include "lib/close_behavior_state.h"
#include "lib/commands/window_commands.h"
#include "lib/tests/native_ui_test_app.h"
#include "lib/tray/main_tray.h"

namespace velm {
namespace {

using testing_support::NativeUiTest;
using Ops = std::vector<std::string>;

class WindowCommandsTest : public NativeUiTest {
 protected:
  // The tray icon is there, as the set-up builds it.
  void build() override {
    // The application and window must exist before the tray is built. Clearing the records last
    // lets the tests compare whole operation lists.
    NativeUiTest::build();
    ASSERT_TRUE(tray::build_main_tray(*app_));
    main_->clear_records();
  }

  // The window's operations followed by the platform seams' calls.
  Ops combined() const {
    // The two records are joined one after the other, so the result does not show how window
    // operations and native calls were interleaved.
    Ops ops = main_->operations();
    ops.insert(ops.end(), log_->begin(), log_->end());
    return ops;
  }
  bool hides_on_close() {
    auto* state = app_->state<MainWindowCloseBehaviorState>();
    // The flag belongs to shared state with its own mutex, which is held until the value has been
    // returned.
    std::lock_guard lock(state->mutex);
    return state->hide_on_close;
  }
};

TEST_F(WindowCommandsTest, BringToFrontRunsEveryStepInOrderThenReleasesTopAfter160ms) {
  // Starting minimized and hidden gives show and unminimize something to change; the records are
  // then cleared of these two steps.
  ASSERT_TRUE(main_->minimize());
  ASSERT_TRUE(main_->hide());
  main_->clear_records();

  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "main"}})), true);
  EXPECT_EQ(main_->operations(),
            (Ops{"show", "unminimize", "set_always_on_top(true)", "set_focus"}));
  EXPECT_EQ(*log_, Ops{"native_raise"});
  EXPECT_TRUE(main_->state().visible);
  EXPECT_FALSE(main_->state().minimized);
  EXPECT_TRUE(main_->state().focused);
  EXPECT_TRUE(main_->state().always_on_top);

  // At 159 ms the window is still on top, and one more millisecond reaches 160 and releases it.
  backend_.clock().advance(std::chrono::milliseconds(159));
  EXPECT_TRUE(main_->state().always_on_top);
  backend_.clock().advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(main_->state().always_on_top);
  EXPECT_EQ(main_->operations().back(), "set_always_on_top(false)");
}

TEST_F(WindowCommandsTest, FailingStepsAreDroppedAndTheAnswerIsStillTrue) {
  // Failing operations are still recorded, so the list below shows that a refusal stops neither
  // the next step nor the native raise.
  for (const char* step : {"show", "unminimize", "set_always_on_top", "set_focus"}) {
    main_->fail_operation(step);
  }
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "main"}})), true);
  EXPECT_EQ(combined(),
            (Ops{"show", "unminimize", "set_always_on_top(true)", "set_focus", "native_raise"}));
  backend_.clock().advance(std::chrono::milliseconds(160));
  EXPECT_EQ(main_->operations().back(), "set_always_on_top(false)");
}

TEST_F(WindowCommandsTest, EachCallReleasesOnItsOwnTimer) {
  // The first call is made at 0 ms and the second at 100 ms, so their releases fall at 160 ms and
  // 260 ms. The second call does not cancel or extend the first timer.
  call("bring_window_to_front", {{"label", "main"}});
  backend_.clock().advance(std::chrono::milliseconds(100));
  call("bring_window_to_front", {{"label", "main"}});
  main_->clear_records();
  backend_.clock().advance(std::chrono::milliseconds(60));
  EXPECT_EQ(main_->operations(), Ops{"set_always_on_top(false)"});
  backend_.clock().advance(std::chrono::milliseconds(100));
  EXPECT_EQ(main_->operations(), (Ops{"set_always_on_top(false)", "set_always_on_top(false)"}));
}

TEST_F(WindowCommandsTest, UnknownLabelsAnswerFalseAndTouchNothing) {
  // Labels are matched exactly, without trimming and with regard to case.
  for (const char* label : {"nobody", " main", "Main", "main "}) {
    EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", label}})), false) << label;
  }
  // Goes well past the 160 ms release, so a timer started by mistake would show up too.
  backend_.clock().advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(combined(), Ops{});
}

TEST_F(WindowCommandsTest, WindowClosedBeforeTheReleaseIsLeftAlone) {
  ASSERT_TRUE(app_->create_window(shell::WindowConfig{.label = "popup", .url = "/index.html"}));
  auto popup = backend_.window("popup");
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "popup"}})), true);
  // Destroyed before the release is due. The test's own pointer keeps the record readable, and
  // clearing it removes the destroy entry.
  ASSERT_TRUE(popup->destroy());
  popup->clear_records();
  backend_.clock().advance(std::chrono::milliseconds(200));
  EXPECT_EQ(popup->operations(), Ops{});
}

TEST_F(WindowCommandsTest, BringToFrontRejectsAMissingLabel) {
  EXPECT_EQ(rejection_of(call("bring_window_to_front")),
            "invalid args `label` for command `bring_window_to_front`: command "
            "bring_window_to_front missing required key label");
}

TEST_F(WindowCommandsTest, RoundedCornersAskTheSeamForTheCallingWindow) {
  // No label is passed: the command works on the window that made the call.
  EXPECT_EQ(value_of(call("apply_windows_rounded_corners")), nullptr);
  EXPECT_EQ(*log_, Ops{"round_corners"});
  EXPECT_EQ(main_->operations(), Ops{});
}

TEST_F(WindowCommandsTest, StyleMainWindowDropsDecorationsAddsShadowAndRoundsCorners) {
  // A refused shadow does not fail the styling, and the corners are still rounded.
  main_->fail_operation("set_shadow");
  ASSERT_TRUE(style_main_window(*app_));
  EXPECT_EQ(combined(), (Ops{"set_decorations(false)", "set_shadow(true)", "round_corners"}));
  EXPECT_FALSE(main_->state().decorated);
}

TEST_F(WindowCommandsTest, StyleMainWindowStopsAtFailingDecorations) {
  // Unlike the shadow, refused decorations end the styling with that error, and neither shadow nor
  // rounding is tried.
  main_->fail_operation("set_decorations", "decorations refused");
  auto styled = style_main_window(*app_);
  ASSERT_FALSE(styled);
  EXPECT_EQ(styled.error().message, "decorations refused");
  EXPECT_EQ(combined(), Ops{"set_decorations(false)"});
}

struct BehaviorCase {
  const char* behavior;
  // Whether the word counts as hide; other words leave the window as it is.
  bool hides;
};

class CloseBehaviorTest : public WindowCommandsTest,
                          public testing::WithParamInterface<BehaviorCase> {};

TEST_P(CloseBehaviorTest, OnlyTrimmedHideMeansHide) {
  const BehaviorCase& c = GetParam();
  // This command stores the choice without acting on it. The operation lists compared further down
  // cover both calls, so a window touched here would show up there.
  EXPECT_EQ(value_of(call("set_main_window_close_behavior", {{"behavior", c.behavior}})), nullptr);
  EXPECT_EQ(hides_on_close(), c.hides);

  // Acts at once on the word it is given.
  EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", c.behavior}})),
            nullptr);
  if (c.hides) {
    EXPECT_EQ(main_->operations(), Ops{"hide"});
    EXPECT_FALSE(main_->state().visible);
  } else {
    EXPECT_EQ(main_->operations(), Ops{});
    EXPECT_TRUE(main_->state().visible);
  }
}

// The ideographic and no-break spaces are trimmed like plain ones, but "Hide" is not "hide". The
// empty text does not hide either.
INSTANTIATE_TEST_SUITE_P(Words, CloseBehaviorTest,
                         testing::Values(BehaviorCase{"hide", true}, BehaviorCase{"  hide\n", true},
                                         BehaviorCase{"\u3000hide\u00a0", true},
                                         BehaviorCase{"Hide", false}, BehaviorCase{"exit", false},
                                         BehaviorCase{"minimize", false}, BehaviorCase{"", false}));

TEST_F(WindowCommandsTest, CloseWithExitEndsTheLoopWithCodeZero) {
  // The exit has to be requested while the loop runs, since the loop's result is what shows the
  // code.
  int code = backend_.run_event_loop(*app_, [&] {
    EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", "exit"}})), nullptr);
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(main_->state().visible);
}

TEST_F(WindowCommandsTest, CloseWithHideKeepsRunningAndAFailingHideRejects) {
  // A code other than 0 tells a loop that ran out of work from one that was asked to exit.
  backend_.set_idle_exit_code(7);
  int code = backend_.run_event_loop(*app_, [&] {
    EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", " hide "}})),
              nullptr);
  });
  EXPECT_EQ(code, 7);  // ended only because nothing was left to do
  main_->fail_operation("hide", "cannot hide");
  EXPECT_EQ(rejection_of(call("apply_main_window_close_behavior", {{"behavior", "hide"}})),
            "cannot hide");
}

// Without an icon in a notification area nothing would bring a hidden window back.
TEST_F(WindowCommandsTest, CloseWithHideMinimizesWhereNoTrayShowsTheIcon) {
  ASSERT_NE(trays_->tray(tray::kMainTrayId), nullptr);
  EXPECT_EQ(value_of(call("is_main_tray_icon_shown")), true);
  // The tray still exists but its icon is not displayed, which is enough to turn hiding into
  // minimizing.
  trays_->tray(tray::kMainTrayId)->set_shown(false);
  EXPECT_EQ(value_of(call("is_main_tray_icon_shown")), false);
  EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", "hide"}})), nullptr);
  EXPECT_EQ(main_->operations(), Ops{"minimize"});
  // A minimized window still counts as visible, so both flags are checked.
  EXPECT_TRUE(main_->state().visible);
  EXPECT_TRUE(main_->state().minimized);
}

TEST_F(WindowCommandsTest, CloseWithHideWithoutMainDoesNothing) {
  ASSERT_TRUE(main_->destroy());
  ASSERT_TRUE(app_->create_window(shell::WindowConfig{.label = "other", .url = "/index.html"}));
  // The call comes from another window, yet hiding is meant for main. With main gone the command
  // resolves and does not fall back to the caller.
  EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", "hide"}}, "other")),
            nullptr);
  EXPECT_EQ(rejection_of(call("bring_window_to_front", {{"label", 5}}, "other")),
            "invalid args `label` for command `bring_window_to_front`: invalid type: integer "
            "`5`, expected a string");
}

class NoHandleWindowTest : public WindowCommandsTest {
 protected:
  void SetUp() override {
    // Must be set before the base set-up, which creates the windows.
    native_handles_ = false;
    WindowCommandsTest::SetUp();
  }
};

// A missing native handle is no error: the commands give their usual answers and just the native
// calls are left out.
TEST_F(NoHandleWindowTest, WindowsWithoutHandleSkipTheNativeCalls) {
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "main"}})), true);
  EXPECT_EQ(value_of(call("apply_windows_rounded_corners")), nullptr);
  ASSERT_TRUE(style_main_window(*app_));
  EXPECT_EQ(*log_, Ops{});
}

}  // namespace
}  // namespace velm
