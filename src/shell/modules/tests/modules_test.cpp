/*
 * Tests the shell's modules by calling their commands as a page would, against a headless backend
 * with fake dialogs, opener and notifier. The fixture builds a complete app for each test in its
 * own temporary folder, with grants for the registered operations and narrow scopes for files and
 * addresses. A test sends a command through call, unpacks the outcome with value or error, and
 * then looks at what the backend recorded or what is on disk. The base64 test at the end needs no
 * app.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"
#include "shell/modules/base64.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

using headless::HeadlessBackend;

// Has no assets to offer: lookups find nothing and iteration visits nothing. The tests here check
// window addresses and command answers, not page content.
class NoAssets final : public AssetProvider {
 public:
  std::optional<Bytes> get(std::string_view) const override { return std::nullopt; }
  void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  std::vector<CspHash> page_hashes(std::string_view) const override { return {}; }
};

// Builds a fresh set on each call, so the setup can read the operation names from one set and move
// another into the app.
std::vector<Module> all_modules() {
  std::vector<Module> modules = core_modules();
  // The elements of the braced list are const, so the loop takes each module by value and then
  // moves that copy.
  for (Module m : {dialog_module(), fs_module(), notification_module(), opener_module(),
                   process_module(), log_module()}) {
    modules.push_back(std::move(m));
  }
  return modules;
}

class ModulesTest : public testing::Test {
 protected:
  // The order matters: the grants are gathered from the modules before the permission checker
  // takes the table, and the app must be built and ready before its cache folder can be asked for
  // and created.
  void SetUp() override {
    // The test's name and the seed are part of the folder name, so tests within one run don't
    // share files. Leftovers of an earlier run with the same name are removed before use.
    root_ = std::filesystem::temp_directory_path() /
            ("velm-modules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    folders_ = std::make_unique<platform::FixedFolders>(root_ / "roaming", root_ / "local");
    WindowPermissionTable table;
    for (const Module& module : all_modules()) {
      for (const auto& [op, _] : module.operations) {
        // Grants are keyed as "plugin:module|operation" and go to local pages in two windows. With
        // the registered operations granted, a refusal in these tests comes from a scope, an
        // argument or the operation itself, unless the command has no such operation.
        table.grants["plugin:" + module.name + "|" + op] = {
            CommandGrant{GrantOrigin::local(), {"main", "modal-about"}, {}, {}}};
      }
    }
    // One entry covers the cache folder itself and the other covers what lies below it. The rest
    // of the temporary root stays outside the scope, which the refusal tests rely on.
    table.module_scopes["fs"] = {{Json{{"path", "$APPCACHE"}}, Json{{"path", "$APPCACHE/**"}}}, {}};
    // Only https and mailto addresses are admitted, and neither entry names a program to open them
    // with.
    table.module_scopes["opener"] = {{Json{{"url", "https://*"}}, Json{{"url", "mailto:*"}}}, {}};
    AppContext context;
    context.config.product_name = "Velm";
    context.config.version = "1.0.0";
    context.config.identifier = "test.velm.modules";
    context.config.windows.push_back(WindowConfig{.label = "main"});
    context.permissions = std::make_shared<PermissionChecker>(std::move(table));
    context.assets = std::make_unique<NoAssets>();
    AppBuilder builder;
    for (Module& module : all_modules()) builder.module(std::move(module));
    auto built = builder.build(std::move(context), backend_, *folders_);
    ASSERT_TRUE(built) << built.error().message;
    app_ = std::move(*built);
    ASSERT_TRUE(app_->on_ready());
    // Tests create files and links straight in this folder, so it has to exist before they start.
    std::filesystem::create_directories(*app_->app_cache_dir());
  }
  void TearDown() override {
    // The app goes first, so that it is no longer running when its folders are deleted.
    app_.reset();
    std::filesystem::remove_all(root_);
  }

  // Sends a command as if from the page in the window called label, with no arguments and the main
  // window unless told otherwise.
  InvokeOutcome call(std::string command, Json args = Json::object(), std::string label = "main") {
    return backend_.invoke(*app_, label, std::move(command), std::move(args));
  }
  // A rejection comes back as marked text and not as a failure here, so a comparison that goes
  // wrong prints the rejection's message.
  static Json value(const InvokeOutcome& outcome) {
    const auto* resolved = std::get_if<Resolved>(&outcome);
    return resolved ? resolved->value
                    : Json("<rejected: " + std::get<Rejected>(outcome).message + ">");
  }
  // The counterpart of value: a call that unexpectedly succeeds yields "<resolved>", which no
  // expected message equals.
  static std::string error(const InvokeOutcome& outcome) {
    const auto* rejected = std::get_if<Rejected>(&outcome);
    return rejected ? rejected->message : "<resolved>";
  }

  std::filesystem::path root_;
  HeadlessBackend backend_;
  std::unique_ptr<platform::FixedFolders> folders_;
  // Declared after the backend and the folders it is built with, so it is also destroyed before
  // them.
  std::unique_ptr<App> app_;
};

TEST_F(ModulesTest, WindowOperationsReachTheTargetWindow) {
  auto main = backend_.window("main");
  struct Case {
    const char* command;
    Json args;
    const char* operation;
  };
  // Each row pairs a command with the one record it should leave on the window. set_min_size
  // appears twice because leaving out the size clears the limit and is recorded as "none".
  const Case cases[] = {
      {"plugin:window|set_size", {{"width", 980}, {"height", 680}}, "set_size(980x680)"},
      {"plugin:window|set_min_size", {{"width", 980}, {"height", 680}}, "set_min_size(980x680)"},
      {"plugin:window|set_min_size", Json::object(), "set_min_size(none)"},
      {"plugin:window|set_resizable", {{"value", true}}, "set_resizable(true)"},
      {"plugin:window|set_decorations", {{"value", false}}, "set_decorations(false)"},
      {"plugin:window|set_position", {{"x", 10}, {"y", 20}}, "set_position(10,20)"},
      {"plugin:window|request_user_attention",
       {{"critical", true}},
       "request_user_attention(true)"},
      {"plugin:window|center", Json::object(), "center"},
      {"plugin:window|hide", {{"label", "main"}}, "hide"},
  };
  for (const Case& c : cases) {
    // Clearing before each row is what makes the count of exactly one record meaningful.
    main->clear_records();
    EXPECT_EQ(value(call(c.command, c.args)), Json(nullptr)) << c.command;
    ASSERT_EQ(main->operations().size(), 1u) << c.command;
    EXPECT_EQ(main->operations()[0], c.operation);
  }
  // Toggling depends on the current state, so the same command records "maximize" first and
  // "unmaximize" second. The state queries in between add no records.
  main->clear_records();
  EXPECT_EQ(value(call("plugin:window|toggle_maximize")), Json(nullptr));
  EXPECT_EQ(value(call("plugin:window|is_maximized")), true);
  EXPECT_EQ(value(call("plugin:window|toggle_maximize")), Json(nullptr));
  EXPECT_EQ(value(call("plugin:window|is_maximized")), false);
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"maximize", "unmaximize"}));
  EXPECT_EQ(value(call("plugin:window|minimize")), Json(nullptr));
  EXPECT_EQ(value(call("plugin:window|is_minimized")), true);
  EXPECT_EQ(value(call("plugin:window|set_resizable", {{"value", false}})), Json(nullptr));
  EXPECT_EQ(value(call("plugin:window|is_resizable")), false);
  main->clear_records();
  // These answers depend on the table above: its last row hid the window, and its first row set
  // the size to 980 by 680.
  EXPECT_EQ(value(call("plugin:window|is_visible")), false);
  EXPECT_EQ(value(call("plugin:window|inner_size")), (Json{{"width", 980}, {"height", 680}}));
  EXPECT_EQ(value(call("plugin:window|set_title_bar_style", {{"style", "overlay"}})),
            Json(nullptr));
  // The message names the argument and the full command, so a page can tell which value was wrong.
  EXPECT_EQ(error(call("plugin:window|set_size", {{"width", "wide"}, {"height", 1}})),
            "invalid args `width` for command `plugin:window|set_size`: expected a number");
  // The label argument picks the target window in place of the caller's own, and an unknown label
  // is refused by name.
  EXPECT_EQ(error(call("plugin:window|show", {{"label", "ghost"}})), "window `ghost` not found");
  // Makes the backend refuse the operation, to show that its message reaches the page unchanged.
  main->fail_operation("show", "no display");
  EXPECT_EQ(error(call("plugin:window|show")), "no display");
  EXPECT_EQ(value(call("plugin:window|available_monitors"))[0]["workArea"]["size"]["height"], 1040);
}

TEST_F(ModulesTest, WebviewWindowsAnnounceCreationAndFailure) {
  // The main window must be listening before anything is created, or the announcements checked at
  // the end would not be delivered to it.
  app_->listen("main", "velm://webview-created");
  app_->listen("main", "velm://webview-error");
  auto main = backend_.window("main");
  main->clear_records();
  Json options = {{"url", "index.html?aboutPopup=1"},
                  {"width", 420},
                  {"height", 320},
                  {"resizable", false},
                  {"minimizable", false},
                  {"maximizable", false}};
  EXPECT_EQ(value(call("plugin:webview|create_webview_window",
                       {{"label", "modal-about"}, {"options", options}})),
            (Json{{"label", "modal-about"}}));
  auto about = backend_.window("modal-about");
  ASSERT_NE(about, nullptr);
  EXPECT_FALSE(about->state().resizable);
  EXPECT_FALSE(about->config().minimizable);
  EXPECT_FALSE(about->config().maximizable);
  // This option was not given, so it keeps its default while the three given as false are taken
  // over.
  EXPECT_TRUE(about->config().closable);
  // The relative address is resolved against the app's own origin, with its query kept.
  EXPECT_EQ(about->current_url(), "velm://localhost/index.html?aboutPopup=1");
  EXPECT_EQ(error(call("plugin:webview|create_webview_window", {{"label", "modal-about"}})),
            "a window with label `modal-about` already exists");
  // A file address is refused as a window address, even though the label is free.
  EXPECT_EQ(error(call("plugin:webview|create_webview_window",
                       {{"label", "x"}, {"options", {{"url", "file:///etc/passwd"}}}})),
            "invalid window url: file:///etc/passwd");
  std::vector<std::string> events;
  for (const auto& text : main->page_messages()) events.push_back(Json::parse(text)["event"]);
  // Three attempts were made: one succeeded, then a duplicate label and a bad address failed. The
  // events follow in that order, one for each attempt.
  EXPECT_EQ(events, (std::vector<std::string>{"velm://webview-created", "velm://webview-error",
                                              "velm://webview-error"}));
  // The failed attempts left no window behind, so "x" is missing from the list.
  EXPECT_EQ(value(call("plugin:window|get_all_windows")), (Json{"main", "modal-about"}));
}

TEST_F(ModulesTest, AWindowMadeToStayOutOfTheKeyboardBelongsToTheWindowItNames) {
  Json options = {{"url", "/?notifyPopup=1"},
                  {"visible", false},
                  {"focus", false},
                  {"focusable", false},
                  {"parent", "main"}};
  // The new label has no grants in the fixture's table. That doesn't matter here, because the
  // grant is checked for the calling window, main.
  ASSERT_EQ(value(call("plugin:webview|create_webview_window",
                       {{"label", "message-attention-popup"}, {"options", options}})),
            (Json{{"label", "message-attention-popup"}}));
  auto popup = backend_.window("message-attention-popup");
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->config().focus);
  EXPECT_FALSE(popup->config().focusable);
  // The page's "parent" option ends up as the owner in the window's configuration.
  EXPECT_EQ(popup->config().owner, std::optional<std::string>("main"));
  // A parent must be a label given as text; the number 1 is refused and not converted.
  EXPECT_EQ(error(call("plugin:webview|create_webview_window",
                       {{"label", "x"}, {"options", {{"parent", 1}}}})),
            "invalid option `parent`: expected a string");
}

TEST_F(ModulesTest, PickedFilesJoinTheFileScope) {
  std::filesystem::path outside = root_ / "outside.txt";
  std::ofstream(outside) << "picked";
  // The refusal comes first on purpose: it shows that the file is outside the scope until the user
  // picks it.
  EXPECT_EQ(error(call("plugin:fs|read_file", {{"path", outside.string()}})),
            "forbidden path: " + outside.string());
  backend_.fake_dialogs().answer_next_pick({outside});
  // A single pick is answered as one path, not as an array.
  EXPECT_EQ(value(call("plugin:dialog|open",
                       {{"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}})),
            outside.string());
  EXPECT_EQ(backend_.fake_dialogs().picks().back().filters[0].extensions[0], "txt");
  // The same read that was refused above now succeeds, so the pick itself widened the scope.
  EXPECT_EQ(value(call("plugin:fs|read_file", {{"path", outside.string()}})),
            base64_encode(std::vector<std::uint8_t>{'p', 'i', 'c', 'k', 'e', 'd'}));
  // The prepared answer was used up by the first dialog, so this one has nothing to return and
  // counts as cancelled.
  EXPECT_EQ(value(call("plugin:dialog|open")), Json(nullptr));  // cancelled
}

TEST_F(ModulesTest, FilesWithinTheCacheFolder) {
  std::string dir = (*app_->app_cache_dir() / "pack").string();
  EXPECT_EQ(value(call("plugin:fs|mkdir", {{"path", dir}, {"recursive", true}})), Json(nullptr));
  std::string file = dir + "/a.bin";
  // A file that isn't there is a plain false, not a rejection.
  EXPECT_EQ(value(call("plugin:fs|exists", {{"path", file}})), false);
  EXPECT_EQ(value(call("plugin:fs|write_file", {{"path", file}, {"data", "AAEC/w=="}})),
            Json(nullptr));
  EXPECT_EQ(value(call("plugin:fs|read_file", {{"path", file}})), "AAEC/w==");
  Json stat = value(call("plugin:fs|stat", {{"path", file}}));
  // Eight base64 characters make two groups of three bytes, less two for the padding: 2 * 3 - 2 =
  // 4.
  EXPECT_EQ(stat["size"], 4);
  EXPECT_EQ(stat["isFile"], true);
  EXPECT_EQ(error(call("plugin:fs|write_file", {{"path", file}, {"data", "not base64!"}})),
            "invalid args `data` for command `plugin:fs|write_file`: expected base64");
  // The module has no remove operation, so the fixture made no grant for it and the call stops at
  // the permission check, before any path is looked at.
  EXPECT_EQ(error(call("plugin:fs|remove", {{"path", file}})),
            "Command plugin:fs|remove not allowed by ACL");
}

TEST_F(ModulesTest, FileCommandsFollowNoLinkInTheCacheFolder) {
  const std::filesystem::path cache = *app_->app_cache_dir();
  const std::filesystem::path outside = root_ / "outside";
  std::filesystem::create_directories(outside);
  std::filesystem::create_directories(cache / "inside");
  std::ofstream(cache / "inside" / "a.bin") << "in";
  // This link's target doesn't exist yet. Opening it for writing with links followed would create
  // the file outside the scope, which is checked for below.
  std::filesystem::create_symlink(outside / "created.bin", cache / "dangling.bin");
  // This link and the folder link below point inside the scope. They are refused all the same,
  // because the rule concerns the link and not where it leads.
  std::filesystem::create_symlink(cache / "inside" / "a.bin", cache / "to-inside.bin");
  std::filesystem::create_directory_symlink(cache / "inside", cache / "inside-link");
  // Covers a link as the last step and a link in the middle of the path, the latter with both an
  // existing and a new file behind it.
  for (const std::filesystem::path& path :
       {cache / "dangling.bin", cache / "to-inside.bin", cache / "inside-link" / "a.bin",
        cache / "inside-link" / "new.bin"}) {
    const std::string forbidden = "forbidden path: " + path.string();
    EXPECT_EQ(error(call("plugin:fs|write_file", {{"path", path.string()}, {"data", "AAEC/w=="}})),
              forbidden);
    // Appending opens the file with other flags than replacing does, so it is checked on its own.
    EXPECT_EQ(error(call("plugin:fs|write_file",
                         {{"path", path.string()}, {"data", "AAEC/w=="}, {"append", true}})),
              forbidden);
    EXPECT_EQ(error(call("plugin:fs|read_file", {{"path", path.string()}})), forbidden);
  }
  const std::string folder_through_link = (cache / "inside-link" / "new").string();
  EXPECT_EQ(error(call("plugin:fs|mkdir", {{"path", folder_through_link}, {"recursive", true}})),
            "forbidden path: " + folder_through_link);
  // An error message alone would not prove that nothing happened, so the places behind the links
  // are checked as well.
  EXPECT_FALSE(std::filesystem::exists(outside / "created.bin"));
  EXPECT_FALSE(std::filesystem::exists(cache / "inside" / "new.bin"));
  EXPECT_FALSE(std::filesystem::exists(cache / "inside" / "new"));
}

TEST_F(ModulesTest, TheShellsOwnFilesAreOutOfThePagesReach) {
  const std::filesystem::path local = root_ / "local" / "test.velm.modules";
  const std::filesystem::path roaming = root_ / "roaming" / "test.velm.modules";
  // The cache folder lies one level below the app's local folder, so the logs, the webview data
  // and the local folder itself are its neighbours or its parent, not its content. The last path
  // starts in the cache folder and leaves it again with "..".
  for (const std::filesystem::path& path :
       {local / "site-permissions.json", local / "logs" / "velm.log", local / "webview" / "x",
        local / "webview-cache" / "x", local, roaming / "data-protection.key",
        *app_->app_cache_dir() / ".." / "site-permissions.json"}) {
    // The message repeats the path as the page sent it, with any ".." still in place.
    EXPECT_EQ(error(call("plugin:fs|write_file", {{"path", path.string()}, {"data", "AAEC/w=="}})),
              "forbidden path: " + path.string());
    EXPECT_EQ(error(call("plugin:fs|read_file", {{"path", path.string()}})),
              "forbidden path: " + path.string());
  }
  EXPECT_FALSE(std::filesystem::exists(local / "site-permissions.json"));
}

TEST_F(ModulesTest, OpenerKeepsToItsScope) {
  EXPECT_EQ(value(call("plugin:opener|open_url", {{"url", "https://example.com/a"}})),
            Json(nullptr));
  EXPECT_EQ(error(call("plugin:opener|open_url", {{"url", "ftp://example.com/"}})),
            "Not allowed to open url ftp://example.com/");
  // The address alone would pass, as the first call shows with the same host. Naming a program
  // makes the difference, since no scope entry allows one.
  EXPECT_EQ(
      error(call("plugin:opener|open_url", {{"url", "https://example.com/"}, {"with", "firefox"}})),
      "Not allowed to open url https://example.com/ with firefox");
  // Only the admitted address got as far as the opener; the two refused calls left no trace.
  EXPECT_EQ(backend_.fake_opener().opened(), std::vector<std::string>{"https://example.com/a"});

  const std::filesystem::path inside = *app_->app_cache_dir() / "pack" / "a.png";
  std::filesystem::create_directories(inside.parent_path());
  std::ofstream(inside) << "x";
  EXPECT_EQ(value(call("plugin:opener|reveal_item_in_dir", {{"path", inside.string()}})),
            Json(nullptr));
  const std::string outside = (root_ / "roaming").string();
  // Three ways to miss the file scope: a folder elsewhere, a path that climbs out of the cache
  // folder, and a relative path.
  for (const std::string& path : {outside, (*app_->app_cache_dir() / ".." / "elsewhere").string(),
                                  std::string("relative/a.png")}) {
    EXPECT_EQ(error(call("plugin:opener|reveal_item_in_dir", {{"path", path}})),
              "forbidden path: " + path);
  }
  EXPECT_EQ(backend_.fake_opener().revealed(), std::vector<std::filesystem::path>{inside});
}

TEST_F(ModulesTest, DialogsAndNotificationsAnswerFromTheServices) {
  // Prepares one answer only. The confirm call uses it, and the ask call after it gets false.
  backend_.fake_dialogs().answer_next_message(true);
  EXPECT_EQ(value(call("plugin:dialog|confirm", {{"message", "删除?"}})), true);
  EXPECT_EQ(value(call("plugin:dialog|ask", {{"message", "继续?"}})), false);
  // The two commands differ in their buttons: confirm offers OK and Cancel, ask offers Yes and No.
  EXPECT_EQ(backend_.fake_dialogs().messages()[0].buttons, MessageDialogRequest::Buttons::OkCancel);
  EXPECT_EQ(backend_.fake_dialogs().messages()[1].buttons, MessageDialogRequest::Buttons::YesNo);
  EXPECT_EQ(value(call("plugin:notification|notify", {{"title", "新消息"}, {"body", "hi"}})),
            Json(nullptr));
  // The page sent no application name; this one is the product name from the fixture's
  // configuration.
  EXPECT_EQ(backend_.fake_notifier().shown()[0].app_name, "Velm");
  backend_.fake_notifier().fail_with("show notification failed: no server");
  EXPECT_EQ(error(call("plugin:notification|notify", {{"title", "x"}})),
            "show notification failed: no server");
}

TEST_F(ModulesTest, PathsAndLog) {
  // The cache folder ends in "emoji" below the identifier, and the extra path is appended to it.
  EXPECT_EQ(
      value(call("plugin:path|resolve_directory", {{"directory", "appCache"}, {"path", "pack"}})),
      (root_ / "local" / "test.velm.modules" / "emoji" / "pack").string());
  // The ".." cancels "b", so "/a/b/../c" shortens to "/a/c".
  EXPECT_EQ(value(call("plugin:path|join", {{"paths", {"/a", "b", "../c"}}})), "/a/c");
  EXPECT_EQ(value(call("plugin:path|basename", {{"path", "/a/b.png"}, {"ext", ".png"}})), "b");
  EXPECT_EQ(value(call("plugin:path|extname", {{"path", "/a/b.tar.gz"}})), "gz");
  EXPECT_EQ(error(call("plugin:path|resolve_directory", {{"directory", "nowhere"}})),
            "unknown directory `nowhere`");
  EXPECT_EQ(value(call("plugin:log|log", {{"level", "info"}, {"message", "hello"}})),
            Json(nullptr));
  EXPECT_EQ(error(call("plugin:log|log", {{"level", "loud"}, {"message", "x"}})),
            "invalid args `level` for command `plugin:log|log`: expected error, warn, info, debug "
            "or trace");
}

TEST(Base64, RoundTripsAndRefusesMalformedText) {
  // Sizes 1 to 4 cover the possible remainders when dividing by three, which decide the padding; 0
  // is the empty input and 255 a longer run.
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 255u}) {
    std::vector<std::uint8_t> bytes(size);
    // The cast wraps at 256: byte 37 would be 259 and becomes 3.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes) << size;
  }
  EXPECT_EQ(base64_encode(std::vector<std::uint8_t>{'M', 'a'}), "TWE=");
  // In order: a length that isn't a multiple of four, data after padding, too much padding, a
  // character outside the alphabet, and padding at the front.
  for (const char* bad : {"TWE", "TW=E", "T===", "TWE*", "=TWE"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
  }
}

}  // namespace
}  // namespace velm::shell::modules
