/*
 * Checks the tray icon from its embedded image to the commands that change it. Images, payloads
 * and tooltips are tested as plain functions. TrayTest builds the real tray on a headless host,
 * fires pointer and menu events at it, and reads the effect from the main window's operations or
 * the messages its page received. Commands go the other way, from the page through call() to the
 * tray's own operation record. Queued work and timers move when a test drains the backend or
 * advances its clock.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "lib/tests/native_ui_test_app.h"
#include "lib/tray/main_tray.h"
#include "lib/tray/tray_image.h"

namespace velm {
namespace {

using shell::ButtonState;
using shell::MouseButton;
using testing_support::NativeUiTest;
using Ops = std::vector<std::string>;

// Four different numbers, one of them negative, make a swapped field or a lost sign show up in the
// payload.
constexpr shell::PhysicalRect kIconRect{{1850, -4}, {24, 32}};

class TrayTest : public NativeUiTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the tray is built on the application it creates.
    NativeUiTest::SetUp();
    ASSERT_TRUE(tray::build_main_tray(*app_));
    tray_ = trays_->tray("main-tray");
    ASSERT_TRUE(tray_);
    // The page has to listen for the event, or the hover messages would not be among those it
    // received.
    app_->listen("main", "vk:tray-hover-state");
  }

  // The hover events the main window's page received, as payloads.
  std::vector<Json> hover_events() const {
    std::vector<Json> events;
    for (const std::string& message : main_->page_messages()) {
      // Parsing and dumping again gives the text one fixed form, whatever the spacing of the
      // message. The whole parsed message is kept, so tests can search it for a phase or a
      // position.
      Json parsed = Json::parse(message);
      std::string text = parsed.dump();
      if (text.find("vk:tray-hover-state") != std::string::npos) events.push_back(parsed);
    }
    return events;
  }

  std::shared_ptr<shell::headless::HeadlessTray> tray_;
};

TEST(TrayImageTest, EmbeddedImageIsA64By64RgbaPng) {
  auto bytes = tray::embedded_tray_png();
  ASSERT_GT(bytes.size(), 8u);
  // The PNG signature takes 8 bytes and the chunk length and type another 8, so the header data
  // starts at 16. Width and height fill 16 to 23 and the bit depth 24, which puts the colour type
  // at 25 and the interlace method at 28.
  EXPECT_EQ(bytes[25], 6) << "colour type RGBA";
  EXPECT_EQ(bytes[28], 0) << "not interlaced";
  auto image = tray::decode_image(bytes);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 64u);
  EXPECT_EQ(image->height, 64u);
  EXPECT_EQ(image->pixels.size(), 64u * 64u * 4u);
}

TEST(TrayImageTest, UnknownOrBrokenBytesFailToDecode) {
  // The signature names a real image format, yet it is reported as undetermined.
  const std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  EXPECT_EQ(tray::decode_image(gif).error().message, "The image format could not be determined");
  auto png = tray::embedded_tray_png();
  // The signature and header chunk take 33 bytes, so 40 bytes are enough to recognise a PNG but
  // end inside the next chunk. That makes the failure come from decoding and not from format
  // detection.
  std::vector<std::uint8_t> cut(png.begin(), png.begin() + 40);
  auto truncated = tray::decode_image(cut);
  ASSERT_FALSE(truncated);
  EXPECT_TRUE(truncated.error().message.starts_with("Format error decoding Png: "));
}

TEST(TrayPayloadTest, HoverPayloadHasThePhysicalRectangleShape) {
  // The comparison is on text, so it fixes the key order and the "Physical" wrapper as well as the
  // values.
  EXPECT_EQ(tray::serialize_tray_hover_payload({"enter", kIconRect}).dump(),
            R"({"phase":"enter","rect":{"position":{"Physical":{"x":1850,"y":-4}},)"
            R"("size":{"Physical":{"width":24,"height":32}}}})");
}

// The count is written out in full without a cap, up to the largest 64-bit value. Zero and
// negative counts both give the bare name.
TEST(TrayTooltipTest, UnreadCountsBelowOneShowTheProductName) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "Velm"},
      {-5, "Velm"},
      {1, "Velm (1 条未读)"},
      {12345, "Velm (12345 条未读)"},
      {INT64_MAX, "Velm (9223372036854775807 条未读)"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(tray::unread_tooltip(count), text) << count;
}

TEST_F(TrayTest, BuiltWithIdTooltipImageAndTheTwoItemMenu) {
  const shell::TraySpec& spec = tray_->spec();
  EXPECT_EQ(spec.id, "main-tray");
  EXPECT_EQ(spec.tooltip, "Velm");
  ASSERT_TRUE(spec.icon);
  EXPECT_EQ(spec.icon->width, 64u);
  EXPECT_FALSE(spec.menu_on_left_click);
  // The separator counts as an entry, so two items make three.
  ASSERT_EQ(spec.menu.size(), 3u);
  EXPECT_EQ(spec.menu[0].id, "show_main");
  EXPECT_EQ(spec.menu[0].text, "显示主窗口");
  EXPECT_TRUE(spec.menu[0].enabled);
  EXPECT_EQ(spec.menu[1].kind, shell::TrayMenuItem::Kind::Separator);
  EXPECT_EQ(spec.menu[2].id, "quit_app");
  EXPECT_EQ(spec.menu[2].text, "退出");
}

TEST_F(TrayTest, AFailingHostStopsTheBuild) {
  // SetUp has already built one tray; the failure is armed for the second build below.
  trays_->fail_creation("no notification area");
  auto built = tray::build_main_tray(*app_);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().message, "no notification area");
}

TEST_F(TrayTest, LeftReleaseShowsMainOtherClicksDoNot) {
  ASSERT_TRUE(main_->hide());
  main_->clear_records();
  // These five events share one check: the records were cleared before them, so an empty list
  // afterwards rules out an effect from each.
  tray_->fire(shell::TrayClick{MouseButton::Left, ButtonState::Down, kIconRect});
  tray_->fire(shell::TrayClick{MouseButton::Right, ButtonState::Down, kIconRect});
  tray_->fire(shell::TrayClick{MouseButton::Right, ButtonState::Up, kIconRect});
  tray_->fire(shell::TrayClick{MouseButton::Middle, ButtonState::Up, kIconRect});
  tray_->fire(shell::TrayDoubleClick{MouseButton::Left, kIconRect});
  // Lets queued work finish first, so that the empty lists mean nothing happened and not that it
  // was still waiting.
  backend_.drain();
  EXPECT_EQ(main_->operations(), Ops{});
  EXPECT_TRUE(hover_events().empty());

  tray_->fire(shell::TrayClick{MouseButton::Left, ButtonState::Up, kIconRect});
  EXPECT_EQ(main_->operations(),
            (Ops{"show", "unminimize", "set_always_on_top(true)", "set_focus"}));
  EXPECT_TRUE(main_->state().visible);
  // Showing the window puts it on top for 160 ms, after which a timer releases it.
  backend_.clock().advance(std::chrono::milliseconds(160));
  EXPECT_FALSE(main_->state().always_on_top);
}

TEST_F(TrayTest, MenuShowsMainQuitsWithZeroAndIgnoresOthers) {
  ASSERT_TRUE(main_->hide());
  main_->clear_records();
  // Menu ids are compared exactly: a trailing space or another case matches nothing.
  tray_->choose("show_main ");
  tray_->choose("Show_main");
  EXPECT_EQ(main_->operations(), Ops{});
  tray_->choose("show_main");
  EXPECT_TRUE(main_->state().visible);
  EXPECT_TRUE(main_->state().focused);

  // The item is chosen inside the loop because the exit code comes back as the loop's result.
  int code = backend_.run_event_loop(*app_, [&] { tray_->choose("quit_app"); });
  EXPECT_EQ(code, 0);
}

TEST_F(TrayTest, PointerEnterMoveAndLeaveReachMainAsHoverEvents) {
  tray_->fire(shell::TrayPointerEnter{kIconRect});
  tray_->fire(shell::TrayPointerMove{kIconRect});
  // A different rectangle shows that an event carries its own position and not that of the first
  // one.
  tray_->fire(shell::TrayPointerMove{{{1851, 0}, {24, 32}}});
  tray_->fire(shell::TrayPointerLeave{kIconRect});
  backend_.drain();
  auto events = hover_events();
  ASSERT_EQ(events.size(), 4u);
  std::vector<std::string> phases;
  for (const Json& event : events) {
    std::string text = event.dump();
    // Moves are reported with the phase "enter" too. A message without the leave phase is counted
    // as enter here.
    phases.push_back(text.find("\"phase\":\"leave\"") != std::string::npos ? "leave" : "enter");
  }
  EXPECT_EQ(phases, (Ops{"enter", "enter", "enter", "leave"}));
  EXPECT_NE(events[2].dump().find(R"("position":{"Physical":{"x":1851,"y":0}})"),
            std::string::npos);
}

TEST_F(TrayTest, HoverWithoutMainGoesNowhere) {
  // main_ still refers to the destroyed window, so its record can be read to show that nothing was
  // added.
  ASSERT_TRUE(main_->destroy());
  tray_->fire(shell::TrayPointerEnter{kIconRect});
  tray_->fire(shell::TrayClick{MouseButton::Left, ButtonState::Up, kIconRect});
  backend_.drain();
  EXPECT_EQ(main_->operations(), Ops{"destroy"});
}

TEST_F(TrayTest, VisibleOffBlanksTheImageInItsSlotAndOnDecodesItAgain) {
  // Hiding puts a fully transparent image of the same 64 by 64 size in the slot, 64 * 64 * 4 =
  // 16384 zero bytes, and does not remove the icon.
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", false}})), nullptr);
  ASSERT_TRUE(tray_->icon());
  EXPECT_EQ(tray_->icon()->pixels.size(), 16384u);
  EXPECT_TRUE(
      std::ranges::all_of(tray_->icon()->pixels, [](std::uint8_t byte) { return byte == 0; }));
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", true}})), nullptr);
  ASSERT_TRUE(tray_->icon());
  EXPECT_EQ(tray_->icon()->pixels.size(), 16384u);
  EXPECT_TRUE(
      std::ranges::any_of(tray_->icon()->pixels, [](std::uint8_t byte) { return byte != 0; }));
  EXPECT_EQ(tray_->operations(), (Ops{"set_icon(64x64)", "set_icon(64x64)"}));
  EXPECT_EQ(tray_->tooltip(), "Velm");
}

TEST_F(TrayTest, VisibleRejectsNonBooleansAndPassesHostFailuresOn) {
  // The text "true" is not converted to a boolean.
  EXPECT_EQ(rejection_of(call("set_main_tray_icon_visible", {{"visible", "true"}})),
            "invalid args `visible` for command `set_main_tray_icon_visible`: invalid type: "
            "string \"true\", expected a boolean");
  // One armed failure covers both directions, since showing and hiding each go through set_icon.
  tray_->fail_operation("set_icon", "icon refused");
  EXPECT_EQ(rejection_of(call("set_main_tray_icon_visible", {{"visible", true}})), "icon refused");
  EXPECT_EQ(rejection_of(call("set_main_tray_icon_visible", {{"visible", false}})), "icon refused");
}

TEST_F(TrayTest, UnreadCountClearsTheTitleThenSetsTheTooltip) {
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 12}})), nullptr);
  EXPECT_EQ(tray_->tooltip(), "Velm (12 条未读)");
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", -3}})), nullptr);
  EXPECT_EQ(tray_->tooltip(), "Velm");
  // The title is cleared on each call, before the tooltip, even when the count is below one.
  EXPECT_EQ(tray_->operations(), (Ops{"set_title(none)", "set_tooltip(Velm (12 条未读))",
                                      "set_title(none)", "set_tooltip(Velm)"}));
}

TEST_F(TrayTest, UnreadCountFailuresStopAtTheFailingStep) {
  tray_->fail_operation("set_title", "title refused");
  EXPECT_EQ(rejection_of(call("set_main_tray_unread_count", {{"count", 3}})), "title refused");
  EXPECT_EQ(tray_->tooltip(), "Velm");
  // The refused set_title is recorded but no set_tooltip follows, so the old tooltip stays.
  EXPECT_EQ(tray_->operations(), Ops{"set_title(none)"});
}

TEST_F(TrayTest, UnreadCountReadsSigned64BitIntegersOnly) {
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", INT64_MAX}})), nullptr);
  // A fraction, a number in quotes, and INT64_MAX + 1, which no longer fits the signed type.
  for (const char* bad : {"2.5", "\"5\"", "9223372036854775808"}) {
    auto outcome = call("set_main_tray_unread_count", {{"count", Json::parse(bad)}});
    EXPECT_TRUE(rejection_of(outcome).starts_with(
        "invalid args `count` for command `set_main_tray_unread_count`: "))
        << bad;
  }
}

class NoTrayTest : public NativeUiTest {};

// This fixture does not build the tray. The commands still resolve with null, so a page can call
// them without asking first whether an icon exists.
TEST_F(NoTrayTest, CommandsWithoutATrayDoNothing) {
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", true}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 4}})), nullptr);
  EXPECT_EQ(trays_->tray("main-tray"), nullptr);
}

}  // namespace
}  // namespace velm
