#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gtk_harness.h"
#include "main_loop_wait.h"
#include "shell/gtk/content_filter.h"
#include "shell/gtk/context_menu_policy.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/rendering_policy.h"
#include "shell/gtk/resize_border.h"
#include "shell/gtk/site_permissions.h"
#include "shell/log.h"

namespace velm::shell::gtk::testing {
namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset='utf-8'></head><body>"
    "<a id='blank' target='_blank' href='https://example.com/blank'>blank</a>"
    "<a id='plain' href='https://example.com/plain'>plain</a>"
    "</body></html>";

// Pages on a loopback HTTP server: a remote origin. It counts the requests it sees.
class RemoteServer {
 public:
  RemoteServer() {
    // One request per connection: the stop below waits for every open connection, and an idle
    // kept-alive one would hold it for the whole keep-alive timeout.
    server_.set_keep_alive_max_count(1);
    server_.set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests_; });
    server_.Get("/agreement", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<!doctype html><title>agreement</title>", "text/html");
    });
    server_.Get("/pixel.svg", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'><rect width='1' "
          "height='1'/></svg>",
          "image/svg+xml");
    });
    // Tells the page that framed it.
    server_.Get("/framed", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!doctype html><script>parent.postMessage('framed:' + location.href, '*');</script>",
          "text/html");
    });
    // Sends itself to our origin once it has said so to the page that framed it.
    server_.Get("/into-app", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!doctype html><script>parent.postMessage('leaving', '*');"
          "location.href = 'velm://localhost/index.html';</script>",
          "text/html");
    });
    // Asks for the microphone and the location, and tells the page that framed it.
    server_.Get("/capture", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!doctype html><script>(async () => {"
          "  let microphone;"
          "  try {"
          "    const stream = await navigator.mediaDevices.getUserMedia({audio: true});"
          "    microphone = 'opened'; stream.getTracks().forEach((track) => track.stop());"
          "  } catch (e) { microphone = e.name; }"
          "  const location = await new Promise((done) => navigator.geolocation"
          "    .getCurrentPosition(() => done('located'), (e) => done('code ' + e.code)));"
          "  parent.postMessage(microphone + '|' + location, '*');"
          "})();</script>",
          "text/html");
    });
    // Posts five messages of 130 MB to the bridge's handler if it can reach it, as a page that
    // would stall the window holding the bridge does, and tells the page that framed it.
    server_.Get("/flood", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!doctype html><script>"
          "const handlers = window.webkit && window.webkit.messageHandlers;"
          "const bridge = handlers && handlers.velm;"
          "if (bridge) { const big = 'x'.repeat(130e6);"
          "  for (let i = 0; i < 5; i++) bridge.postMessage(big).catch(() => {}); }"
          "parent.postMessage('velm:' + typeof bridge + ' keys:' + typeof (handlers && "
          "handlers.keys), '*');"
          "</script>",
          "text/html");
    });
    // Asks for new windows as soon as it loads, as a hostile page would.
    server_.Get("/popups", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(
          "<!doctype html><script>for (let i = 0; i < 20; i++) "
          "window.open('https://example.com/popup' + i); document.title = 'asked';</script>",
          "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be missed, and the join below would wait for ever.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~RemoteServer() {
    server_.stop();
    thread_.join();
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return origin() + path; }
  int port() const { return port_; }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::atomic<int> requests_ = 0;
  std::thread thread_;
};

class GtkBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    harness_ = std::make_unique<ShellHarness>(
        std::map<std::string, std::string, std::less<>>{{"/index.html", kPage}},
        std::vector<std::string>{service_.origin()});
    ASSERT_TRUE(wait_for_page(main_view(), true));
  }
  void TearDown() override { harness_.reset(); }

  WebKitWebView* main_view() { return harness_->view("main"); }
  std::string in_main(const std::string& body) { return run_in_page(main_view(), body); }

  WebKitWebView* open_second() {
    auto window = harness_->app().create_window(
        WindowConfig{.label = "second", .url = "index.html", .width = 200, .height = 200});
    EXPECT_TRUE(window) << (window ? "" : window.error().message);
    EXPECT_TRUE(wait_for_page(harness_->view("second"), true));
    return harness_->view("second");
  }

  // The program's own service: a loopback server that the web views may load from.
  RemoteServer service_;
  std::unique_ptr<ShellHarness> harness_;
};

// The /proc folders of the web processes this test process started and that still run.
std::set<std::filesystem::path> own_web_processes() {
  std::set<std::filesystem::path> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    int parent = 0;
    if (!(stat >> pid >> name >> state >> parent) || parent != getpid()) continue;
    if (name.starts_with("(WebKitWebProces") && state != "Z") processes.insert(entry.path());
  }
  return processes;
}

// The environment of each web process this test process started.
std::vector<std::string> web_process_environments() {
  std::vector<std::string> environments;
  for (const auto& process : own_web_processes()) {
    std::ifstream environ(process / "environ", std::ios::binary);
    environments.emplace_back(std::istreambuf_iterator<char>(environ),
                              std::istreambuf_iterator<char>());
  }
  return environments;
}

// Whether every web process this test process started runs with `setting` ("NAME=value").
::testing::AssertionResult every_web_process_has(const std::string& setting) {
  auto environments = web_process_environments();
  if (environments.empty()) return ::testing::AssertionFailure() << "no web process runs";
  const std::string entry = setting + '\0';
  for (const auto& environment : environments) {
    if (environment.find(entry) == std::string::npos) {
      return ::testing::AssertionFailure() << "a web process runs without " << setting;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(GtkBackendTest, WebProcessesCollectTheirWholeScriptHeap) {
  EXPECT_TRUE(every_web_process_has("JSC_useGenerationalGC=false"));
}

TEST_F(GtkBackendTest, WebProcessesKeepTheScriptCodeTheyCompiled) {
  EXPECT_TRUE(every_web_process_has("JSC_forceCodeBlockLiveness=true"));
}

TEST_F(GtkBackendTest, WebProcessesCollectOnlyAsTheirHeapGrowsOrOnceThePageRests) {
  EXPECT_TRUE(every_web_process_has("JSC_percentCPUPerMBForEdenTimer=0"));
}

TEST_F(GtkBackendTest, BridgeObjectDescribesTheWindow) {
  EXPECT_EQ(in_main("return window.__VELM_SHELL__.platformFamily;"), "windows");
  EXPECT_EQ(in_main("return window.__VELM_SHELL__.windowLabel;"), "main");
  EXPECT_EQ(in_main("return String(Object.isFrozen(window.__VELM_SHELL__));"), "true");
}

TEST_F(GtkBackendTest, BridgeObjectSaysWhetherBackdropFiltersAreDrawn) {
  const bool composited = gpu_render_node_present();
  EXPECT_EQ(in_main("return String(window.__VELM_SHELL__.drawsBackdropFilters);"),
            composited ? "true" : "false");
}

TEST_F(GtkBackendTest, InvokeRoundTripsValuesExactly) {
  struct Case {
    const char* args;
    const char* expected;
  };
  const Case cases[] = {
      {"{n: 1, f: 2.5, b: true, z: null}", R"(ok:{"n":1,"f":2.5,"b":true,"z":null})"},
      {"{list: [1, 'two', [3]]}", R"(ok:{"list":[1,"two",[3]]})"},
      {"{s: 'quote\" back\\\\ </script> line\\u2028sep\\u2029 \\u4f60\\u597d'}",
       "ok:{\"s\":\"quote\\\" back\\\\ </script> line\u2028sep\u2029 你好\"}"},
      {"undefined", "ok:{}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_main(invoke_script("'echo'", c.args)), c.expected) << c.args;
  }
}

TEST_F(GtkBackendTest, RejectionsArePlainStrings) {
  EXPECT_EQ(in_main(invoke_script("'fail'", "{}")), "error:string:boom");
  EXPECT_EQ(in_main(invoke_script("'no_such_command'", "{}")),
            "error:string:Command no_such_command not found");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|maximize'", "{}")),
            "error:string:Command plugin:window|maximize not allowed by ACL");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|set_size'", "{width: 'wide'}")),
            "error:string:invalid args `width` for command `plugin:window|set_size`: expected a "
            "number");
}

TEST_F(GtkBackendTest, FileBytesTravelAsBase64WithinTheScope) {
  auto cache = harness_->app().app_cache_dir();
  ASSERT_TRUE(cache);
  std::filesystem::create_directories(*cache);
  std::string path = (*cache / "bytes.bin").string();
  // Every byte value once, written and read back through the page.
  std::string script =
      "const bytes = new Uint8Array(256).map((_, i) => i);"
      "const data = btoa(String.fromCharCode(...bytes));"
      "const shell = window.__VELM_SHELL__;"
      "await shell.invoke('plugin:fs|write_file', {path: " +
      Json(path).dump() +
      ", data});"
      "const back = await shell.invoke('plugin:fs|read_file', {path: " +
      Json(path).dump() +
      "});"
      "return String(back === data);";
  EXPECT_EQ(in_main(script), "true");
  std::ifstream written(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  ASSERT_EQ(content.size(), 256u);
  EXPECT_EQ(static_cast<unsigned char>(content[255]), 255);

  EXPECT_EQ(in_main(invoke_script("'plugin:fs|read_file'", "{path: '/etc/hostname'}")),
            "error:string:forbidden path: /etc/hostname");
  std::string escape = (*cache / ".." / "escape.txt").string();
  EXPECT_EQ(in_main(invoke_script("'plugin:fs|write_file'",
                                  "{path: " + Json(escape).dump() + ", data: ''}")),
            "error:string:forbidden path: " + escape);
}

TEST_F(GtkBackendTest, EventsReachEveryListenerAndEmitToOnlyItsTarget) {
  WebKitWebView* second = open_second();
  const std::string listen =
      "window.got = []; await window.__VELM_SHELL__.listen('vk:ping', (e) => window.got.push("
      "e.payload.n + '@' + e.source)); return 'ok';";
  ASSERT_EQ(in_main(listen), "ok");
  ASSERT_EQ(run_in_page(second, listen), "ok");

  ASSERT_EQ(in_main("await window.__VELM_SHELL__.emit('vk:ping', {n: 1}); return 'ok';"), "ok");
  auto got = [](WebKitWebView* view) { return run_in_page(view, "return window.got.join(',');"); };
  ASSERT_TRUE(spin_until([&] { return got(main_view()) == "1@main" && got(second) == "1@main"; }));

  ASSERT_EQ(
      in_main("await window.__VELM_SHELL__.emitTo('second', 'vk:ping', {n: 2}); return 'ok';"),
      "ok");
  ASSERT_TRUE(spin_until([&] { return got(second) == "1@main,2@main"; }));
  EXPECT_EQ(got(main_view()), "1@main");
}

TEST_F(GtkBackendTest, HostileEventPayloadsArriveAsData) {
  ASSERT_EQ(in_main("window.seen = null; await window.__VELM_SHELL__.listen('vk:text', (e) => "
                    "{ window.seen = e.payload; }); return 'ok';"),
            "ok");
  const std::string hostile = "\"); window.pwned = 1; (\"</script>\u2028\u2029'`${x}";
  harness_->app().emit("vk:text", Json(hostile), "native");
  ASSERT_TRUE(
      spin_until([&] { return in_main("return String(window.seen !== null);") == "true"; }));
  EXPECT_EQ(in_main("return window.seen;"), hostile);
  EXPECT_EQ(in_main("return String(window.pwned);"), "undefined");
}

TEST_F(GtkBackendTest, RemotePagesGetNoBridgeAndNoCommand) {
  RemoteServer& server = service_;
  auto window = harness_->app().create_window(WindowConfig{
      .label = "remote", .url = server.url("/agreement"), .width = 200, .height = 200});
  ASSERT_TRUE(window);
  WebKitWebView* remote = harness_->view("remote");
  ASSERT_TRUE(wait_for_page(remote, false));
  EXPECT_EQ(run_in_page(remote, "return typeof window.__VELM_SHELL__;"), "undefined");
  EXPECT_EQ(run_in_page(remote, "return typeof window.Notification.requestPermission;"),
            "function");
  // Not even the message handler is there for a hostile page to post to.
  EXPECT_EQ(run_in_page(remote, "return typeof window.webkit?.messageHandlers?.velm;"),
            "undefined");
  // WebRTC's traffic would pass the proxy and the content filter: only our pages may have it.
  EXPECT_FALSE(webkit_settings_get_enable_webrtc(webkit_web_view_get_settings(remote)));
  EXPECT_TRUE(webkit_settings_get_enable_webrtc(webkit_web_view_get_settings(main_view())));
}

TEST_F(GtkBackendTest, RemotePagesCannotStartTheBrowserWithoutAClick) {
  ASSERT_TRUE(harness_->app().create_window(WindowConfig{
      .label = "remote", .url = service_.url("/popups"), .width = 200, .height = 200}));
  WebKitWebView* remote = harness_->view("remote");
  ASSERT_TRUE(wait_for_page(remote, false));
  // window.open answers only once the program has decided, so all twenty were decided by now.
  ASSERT_EQ(run_in_page(remote, "return document.title;"), "asked");
  EXPECT_EQ(harness_->opened(), std::vector<std::string>{});
}

TEST_F(GtkBackendTest, APageAskingInALoopStartsTheBrowserOnce) {
  in_main(
      "for (let i = 0; i < 20; i++) window.open('https://example.org/popup' + i); "
      "return 'ok';");
  ASSERT_TRUE(spin_until([&] { return !harness_->opened().empty(); }));
  EXPECT_EQ(harness_->opened(), std::vector<std::string>{"https://example.org/popup0"});
}

// Loads one image and answers "load" or "error".
std::string image_load(const std::string& address) {
  return "const img = new Image();"
         "const outcome = new Promise((done) => { img.onload = () => done('load');"
         "  img.onerror = () => done('error'); });"
         "img.src = " +
         Json(address).dump() + "; document.body.append(img); return await outcome;";
}

TEST_F(GtkBackendTest, PagesLoadNothingFromLocalAddressesButTheServices) {
  RemoteServer stranger;
  EXPECT_EQ(in_main(image_load(service_.url("/pixel.svg"))), "load");
  for (const std::string& address :
       {stranger.url("/pixel.svg"),
        "http://localhost:" + std::to_string(stranger.port()) + "/pixel.svg",
        "http://[::ffff:127.0.0.1]:" + std::to_string(stranger.port()) + "/pixel.svg",
        "http://0x7f000001:" + std::to_string(stranger.port()) + "/pixel.svg"}) {
    EXPECT_EQ(in_main(image_load(address)), "error") << address;
  }
  EXPECT_EQ(in_main("try { await fetch(" + Json(stranger.url("/pixel.svg")).dump() +
                    ", {mode: 'no-cors'}); return 'fetched'; } catch (e) { return 'refused'; }"),
            "refused");
  EXPECT_EQ(stranger.requests(), 0);
  EXPECT_GE(service_.requests(), 1);
}

TEST_F(GtkBackendTest, FramesShowRemotePagesWhileTheMainFrameStaysOurs) {
  const std::string framed = service_.url("/framed");
  EXPECT_EQ(in_main("const seen = new Promise((done) => addEventListener('message', (e) => "
                    "done(e.data)));"
                    "const frame = document.createElement('iframe');"
                    "frame.sandbox = 'allow-scripts allow-same-origin';"
                    "frame.src = " +
                    Json(framed).dump() + "; document.body.append(frame); return await seen;"),
            "framed:" + framed);
  EXPECT_EQ(harness_->app().get_window("main")->current_url(), "velm://localhost/index.html");
  EXPECT_EQ(in_main("return typeof window.__VELM_SHELL__;"), "object");
}

// The handler is in a script world of the top frame's own: a frame (a mini program) cannot post
// to it, so its large posts are never copied into the program, and the window answers its own
// page meanwhile. Not even the page's own scripts see the handler; they go through the bridge.
TEST_F(GtkBackendTest, FramesCannotPostToTheBridgeSoTheyCannotStallTheWindow) {
  EXPECT_EQ(in_main("const seen = new Promise((done) => addEventListener('message', (e) => "
                    "done(e.data)));"
                    "const frame = document.createElement('iframe');"
                    "frame.sandbox = 'allow-scripts allow-same-origin';"
                    "frame.src = " +
                    Json(service_.url("/flood")).dump() +
                    "; document.body.append(frame); return await seen;"),
            "velm:undefined keys:undefined");
  const std::string probe =
      "const started = performance.now();"
      "const answer = await window.__VELM_SHELL__.invoke('echo', {probe: 1});"
      "return JSON.stringify(answer) + ' ' + Math.round(performance.now() - started);";
  for (int i = 0; i < 5; ++i) {
    const std::string answered = in_main(probe);
    ASSERT_TRUE(answered.starts_with(R"({"probe":1} )")) << answered;
    RecordProperty("probe_ms_" + std::to_string(i), answered.substr(answered.find(' ') + 1));
  }
  EXPECT_EQ(in_main("return typeof window.webkit?.messageHandlers?.velm;"), "undefined");
}

// A framed page that goes to our origin would be same-origin with the page holding the bridge.
TEST_F(GtkBackendTest, FramesNeverShowOurPages) {
  const std::string add_frame =
      "const add = (id, src) => new Promise((loaded) => {"
      "  const frame = document.createElement('iframe'); frame.id = id;"
      "  frame.sandbox = 'allow-scripts allow-same-origin';"
      "  window.loads = window.loads || {};"
      "  frame.onload = () => { loads[id] = (loads[id] ?? 0) + 1; loaded(); };"
      "  frame.src = src; document.body.append(frame);"
      "});";
  // The remote page says it is leaving for our origin; our own page then asks for it too, and
  // once that frame has finished, so has the earlier navigation.
  EXPECT_EQ(in_main(add_frame +
                    "const left = new Promise((done) => addEventListener('message', (e) => "
                    "done(e.data)));"
                    "await add('remote', " +
                    Json(service_.url("/into-app")).dump() + "); return await left;"),
            "leaving");
  in_main(add_frame + "await add('ours', 'velm://localhost/index.html'); return 'ok';");
  EXPECT_EQ(in_main("return JSON.stringify(loads);"), R"({"remote":1,"ours":1})");
  EXPECT_EQ(in_main("return String([...document.querySelectorAll('iframe')].map((frame) => "
                    "frame.contentDocument?.querySelector('#blank') ? 'ours' : 'not ours'));"),
            "not ours,not ours");
  EXPECT_EQ(in_main("return String([...document.querySelectorAll('iframe')].map((frame) => "
                    "{ try { return typeof frame.contentWindow.__VELM_SHELL__; } "
                    "catch (e) { return 'out of reach'; } }));"),
            "out of reach,undefined");
}

// Only the page's own hashed inline scripts run; nothing a page could have injected does.
TEST_F(GtkBackendTest, PagesRunOnlyTheirOwnScripts) {
  harness_ = std::make_unique<ShellHarness>(
      std::map<std::string, std::string, std::less<>>{
          {"/index.html",
           "<!doctype html><script>window.hashed = 'ran';</script><body>"
           "<img src='data:,' onerror='window.handler = \"ran\"'></body>"}},
      std::vector<std::string>{service_.origin()});
  ASSERT_TRUE(wait_for_page(main_view(), true));
  EXPECT_EQ(in_main("return String(window.hashed);"), "ran");
  EXPECT_EQ(in_main("return String(window.handler);"), "undefined");
  EXPECT_EQ(in_main("const script = document.createElement('script');"
                    "script.textContent = 'window.injected = 1'; document.head.append(script);"
                    "return String(window.injected);"),
            "undefined");
  EXPECT_EQ(in_main("try { return String(eval('2 + 2')); } catch (e) { return e.name; }"),
            "EvalError");
  EXPECT_EQ(
      in_main("const seen = new Promise((done) => {"
              "  const script = document.createElement('script');"
              "  script.onload = () => done('loaded'); script.onerror = () => done('refused');"
              "  script.src = " +
              Json(service_.url("/pixel.svg")).dump() +
              "; document.head.append(script); });"
              "return await seen;"),
      "refused");
  EXPECT_EQ(in_main("return String(typeof window.__VELM_SHELL__);"), "object");
}

TEST_F(GtkBackendTest, AdmissionReadsTheWebViewAddressNotTheMessage) {
  RemoteServer& server = service_;
  ASSERT_TRUE(harness_->app().create_window(WindowConfig{
      .label = "remote", .url = server.url("/agreement"), .width = 200, .height = 200}));
  ASSERT_TRUE(wait_for_page(harness_->view("remote"), false));
  // The right token does not help a remote page: the address decides.
  Invocation call{"echo", json_payload(Json::object()), "remote", Responder([](InvokeOutcome) {})};
  std::optional<InvokeOutcome> outcome;
  call.responder = Responder([&](InvokeOutcome o) { outcome = std::move(o); });
  harness_->app().handle_invoke(std::move(call));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(std::holds_alternative<Rejected>(*outcome));
  EXPECT_EQ(std::get<Rejected>(*outcome).message, "Command echo not allowed by ACL");
}

TEST_F(GtkBackendTest, LocalWindowsStayOnTheirOrigin) {
  RemoteServer& server = service_;
  std::vector<std::string> refused;
  log::install([&](const log::Record& record) { refused.emplace_back(record.message); },
               log::Level::Info);
  in_main("location.href = " + Json(server.url("/agreement")).dump() + "; return 'ok';");
  bool seen = spin_until([&] {
    return std::ranges::any_of(refused, [](const std::string& m) {
      return m.find("navigation to http://127.0.0.1") != std::string::npos;
    });
  });
  log::uninstall();
  ASSERT_TRUE(seen);
  // The log names the host only: paths and queries carry tokens and file names.
  EXPECT_TRUE(std::ranges::none_of(
      refused, [](const std::string& m) { return m.find("/agreement") != std::string::npos; }));
  EXPECT_EQ(harness_->app().get_window("main")->current_url(), "velm://localhost/index.html");
}

TEST_F(GtkBackendTest, NewWindowsAndBlankLinksGoToTheOpener) {
  in_main("document.getElementById('blank').click(); return 'ok';");
  ASSERT_TRUE(spin_until([&] { return harness_->opened().size() == 1; }));
  EXPECT_EQ(harness_->opened()[0], "https://example.com/blank");

  // From another window: each window hands on at most one address a second.
  WebKitWebView* second = open_second();
  run_in_page(second, "window.open('https://example.org/popup'); return 'ok';");
  ASSERT_TRUE(spin_until([&] { return harness_->opened().size() == 2; }));
  EXPECT_EQ(harness_->opened()[1], "https://example.org/popup");
  EXPECT_EQ(harness_->app().windows().size(), 2u);
}

TEST_F(GtkBackendTest, ClosingAsksThePageWhenItListens) {
  WebKitWebView* second = open_second();
  ASSERT_EQ(run_in_page(second,
                        "window.asked = 0; await window.__VELM_SHELL__.listen("
                        "'velm://close-requested', () => { window.asked++; }); return 'ok';"),
            "ok");
  ASSERT_EQ(
      in_main("window.gone = []; await window.__VELM_SHELL__.listen('velm://window-destroyed',"
              " (e) => window.gone.push(e.payload.label)); return 'ok';"),
      "ok");
  ASSERT_TRUE(harness_->app().get_window("second")->close());
  ASSERT_TRUE(
      spin_until([&] { return run_in_page(second, "return String(window.asked);") == "1"; }));
  ASSERT_NE(harness_->app().get_window("second"), nullptr);

  // The page's answer: destroy through the window module.
  run_in_page(second, "window.__VELM_SHELL__.invoke('plugin:window|destroy'); return 'ok';");
  ASSERT_TRUE(spin_until([&] { return harness_->app().get_window("second") == nullptr; }));
  ASSERT_TRUE(spin_until([&] { return in_main("return window.gone.join(',');") == "second"; }));
}

// The page that listened is gone, so nobody is there to answer: the close goes through.
TEST_F(GtkBackendTest, APageThatWentAwayTakesItsListenersWithIt) {
  const std::string listen =
      "window.before = true; await window.__VELM_SHELL__.listen('velm://close-requested',"
      " () => {}); return 'ok';";
  const std::string fresh =
      "return document.readyState === 'complete' && window.__VELM_SHELL__ && !window.before ?"
      " 'fresh' : 'old';";

  WebKitWebView* reloaded = open_second();
  ASSERT_EQ(run_in_page(reloaded, listen), "ok");
  run_in_page(reloaded, "setTimeout(() => location.reload()); return 'ok';");
  ASSERT_TRUE(spin_until([&] { return run_in_page(reloaded, fresh) == "fresh"; }));
  ASSERT_TRUE(harness_->app().get_window("second")->close());
  EXPECT_TRUE(spin_until([&] { return harness_->app().get_window("second") == nullptr; }))
      << "a reloaded page";

  WebKitWebView* crashed = open_second();
  ASSERT_EQ(run_in_page(crashed, listen), "ok");
  // Connected after the shell's own handler, so it runs after it.
  bool ended = false;
  g_signal_connect(crashed, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                  gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &ended);
  webkit_web_view_terminate_web_process(crashed);
  ASSERT_TRUE(spin_until([&] { return ended; }));
  ASSERT_TRUE(harness_->app().get_window("second")->close());
  EXPECT_TRUE(spin_until([&] { return harness_->app().get_window("second") == nullptr; }))
      << "a page whose web process ended";
}

TEST_F(GtkBackendTest, ClosingWithoutAListenerDestroysTheWindow) {
  open_second();
  ASSERT_TRUE(harness_->app().get_window("second")->close());
  EXPECT_EQ(harness_->app().get_window("second"), nullptr);
}

// A right click at the middle of the element, as the mouse gives it to the web view.
void right_click(WebKitWebView* view, const std::string& selector) {
  std::string box =
      run_in_page(view, "const r = document.querySelector(" + Json(selector).dump() +
                            ").getBoundingClientRect();"
                            "return `${r.left + r.width / 2},${r.top + r.height / 2}`;");
  double x = std::stod(box.substr(0, box.find(',')));
  double y = std::stod(box.substr(box.find(',') + 1));
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 3;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

TEST_F(GtkBackendTest, TheWebViewsOwnMenuOffersOnlyClipboardAndEditing) {
  // The menus the program leaves to be shown, as their actions; none is shown here.
  std::vector<std::vector<WebKitContextMenuAction>> shown;
  g_signal_connect_after(
      main_view(), "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                     gpointer data) -> gboolean {
        auto& menus = *static_cast<std::vector<std::vector<WebKitContextMenuAction>>*>(data);
        auto& actions = menus.emplace_back();
        for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;
             node = node->next) {
          actions.push_back(webkit_context_menu_item_get_stock_action(
              static_cast<WebKitContextMenuItem*>(node->data)));
        }
        return TRUE;
      }),
      &shown);
  ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main_view())); }));
  in_main(
      "const field = document.createElement('textarea'); field.id = 'field';"
      "field.value = 'hello'; document.body.append(field); return 'ok';");
  // A link's menu (open, open in a new window, download, copy its address) keeps nothing and
  // shows not at all; the text field's menu that follows keeps its clipboard entries.
  right_click(main_view(), "#plain");
  in_main(
      "const field = document.getElementById('field'); field.focus(); field.select();"
      "return 'ok';");
  right_click(main_view(), "#field");
  ASSERT_TRUE(spin_until([&] { return !shown.empty(); }));
  ASSERT_EQ(shown.size(), 1u);
  for (WebKitContextMenuAction action : shown.front()) {
    EXPECT_TRUE(action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION || keeps_context_menu_action(action))
        << action;
  }
  EXPECT_NE(std::ranges::find(shown.front(), WEBKIT_CONTEXT_MENU_ACTION_COPY), shown.front().end());
  EXPECT_NE(std::ranges::find(shown.front(), WEBKIT_CONTEXT_MENU_ACTION_PASTE),
            shown.front().end());
}

TEST_F(GtkBackendTest, PermissionQueriesReadTheStore) {
  SitePermissionStore* store = harness_->backend().site_permissions();
  ASSERT_NE(store, nullptr);
  std::string origin = in_main("return location.origin;");
  // The web view remembers a page's answers, so each state is read on a fresh load.
  const std::string query =
      "return (await navigator.permissions.query({name: 'geolocation'})).state;";
  ASSERT_TRUE(store->set(origin, SiteKind::Geolocation, SiteDecision::Allow));
  EXPECT_EQ(in_main(query), "granted");
  ASSERT_TRUE(harness_->backend().reset_site_permissions());
  webkit_web_view_reload(main_view());
  ASSERT_TRUE(wait_for_page(main_view(), true));
  EXPECT_EQ(in_main(query), "prompt");
}

TEST_F(GtkBackendTest, CaptureFollowsTheStoreAndRevealsTheDevicesItOpened) {
  harness_->backend().use_mock_capture_devices();
  WebKitWebView* view = open_second();
  SitePermissionStore* store = harness_->backend().site_permissions();
  std::string origin = run_in_page(view, "return location.origin;");
  // The kinds whose devices the page can name, before and after it opens the microphone.
  const std::string probe =
      "const named = async () => [...new Set((await navigator.mediaDevices.enumerateDevices())"
      "  .filter((device) => device.deviceId !== '').map((device) => device.kind))].join(',');"
      "const before = await named();"
      "let opened;"
      "try {"
      "  const stream = await navigator.mediaDevices.getUserMedia({audio: true});"
      "  opened = stream.getAudioTracks()[0].label;"
      "  for (const track of stream.getTracks()) track.stop();"
      "} catch (e) { opened = e.name; }"
      "return `${before}|${opened}|${await named()}`;";
  struct Case {
    SiteDecision microphone;
    SiteDecision camera;
    std::string expected;
  };
  const Case cases[] = {
      {SiteDecision::Allow, SiteDecision::Default, "|Mock audio device 1|audioinput"},
      {SiteDecision::Deny, SiteDecision::Allow, "|NotAllowedError|"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store->set(origin, SiteKind::Microphone, c.microphone));
    ASSERT_TRUE(store->set(origin, SiteKind::Camera, c.camera));
    // The web view keeps a document's answers, so each case runs in a fresh one.
    run_in_page(view, "window.stale = true; return '';");
    webkit_web_view_reload(view);
    ASSERT_TRUE(spin_until([&] {
      return run_in_page(view, "return String(!window.stale && !!window.__VELM_SHELL__);") ==
             "true";
    }));
    EXPECT_EQ(run_in_page(view, probe), c.expected);
  }
}

// What the user allowed our pages does not pass to a page in one of their frames, even one that
// the frame element lets ask.
TEST_F(GtkBackendTest, FramesGetNoCameraMicrophoneOrLocation) {
  harness_->backend().use_mock_capture_devices();
  WebKitWebView* view = open_second();
  SitePermissionStore* store = harness_->backend().site_permissions();
  std::string origin = run_in_page(view, "return location.origin;");
  for (SiteKind kind : {SiteKind::Microphone, SiteKind::Camera, SiteKind::Geolocation}) {
    ASSERT_TRUE(store->set(origin, kind, SiteDecision::Allow));
  }
  EXPECT_EQ(run_in_page(view,
                        "const seen = new Promise((done) => addEventListener('message', "
                        "(e) => done(e.data)));"
                        "const frame = document.createElement('iframe');"
                        "frame.src = " +
                            Json(service_.url("/capture")).dump() +
                            "; document.body.append(frame); return await seen;"),
            "NotAllowedError|code 1");
  EXPECT_EQ(shown_dialog_count(GTK_TYPE_MESSAGE_DIALOG), 0);
}

// Each dialog answers once, with what the user chose, and only when the user has chosen.
TEST(GtkDialogsTest, AnswerWithTheUsersChoiceOnlyOnce) {
  gtk_init(nullptr, nullptr);
  GtkDialogs dialogs;

  std::vector<bool> confirmed;
  dialogs.show_message({.message = "继续？", .buttons = MessageDialogRequest::Buttons::OkCancel},
                       [&](bool accepted) { confirmed.push_back(accepted); });
  GtkDialog* message = shown_dialog(GTK_TYPE_MESSAGE_DIALOG);
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(confirmed.empty());
  gtk_dialog_response(message, GTK_RESPONSE_OK);
  EXPECT_TRUE(spin_until([&] { return !confirmed.empty(); }));
  EXPECT_EQ(confirmed, std::vector<bool>{true});

  auto folder =
      std::filesystem::temp_directory_path() / ("velm-dialog-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const auto file = folder / "picked.png";
  std::ofstream(file) << "png";
  std::vector<std::vector<std::filesystem::path>> picked;
  dialogs.pick_files(
      {.filters = {{"Image", {"png"}}}},
      [&](std::vector<std::filesystem::path> paths) { picked.push_back(std::move(paths)); });
  GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  ASSERT_TRUE(spin_until([&] {
    g_autofree char* selected = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    return selected != nullptr && file == selected;
  }));
  EXPECT_TRUE(picked.empty());
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(chooser, GTK_RESPONSE_ACCEPT)));
  EXPECT_TRUE(spin_until([&] { return !picked.empty(); }));
  ASSERT_EQ(picked.size(), 1U);
  EXPECT_EQ(picked.front(), std::vector<std::filesystem::path>{file});
  std::filesystem::remove_all(folder);
}

TEST(GtkDialogsTest, SaveDialogsStartInTheDownloadFolderUnlessGivenAFolder) {
  auto folder =
      std::filesystem::temp_directory_path() / ("velm-save-start-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path downloads = "/home/user/Downloads";
  struct Case {
    std::optional<std::filesystem::path> default_path;
    SaveDialogStart start;
  };
  const Case cases[] = {
      {std::nullopt, {downloads, ""}},
      {"", {downloads, ""}},
      {"report.pdf", {downloads, "report.pdf"}},
      {"sub/dir/report.pdf", {downloads, "report.pdf"}},
      {"../../etc/report.pdf", {downloads, "report.pdf"}},
      {".bashrc", {downloads, "bashrc"}},
      {folder / ".profile", {folder, "profile"}},
      {"in\u200Fvoice.pdf", {downloads, "invoice.pdf"}},
      {folder / "report.pdf", {folder, "report.pdf"}},
      {folder, {folder, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_dialog_start(c.default_path, downloads), c.start)
        << c.default_path.value_or("<none>");
  }
  std::filesystem::remove_all(folder);
}

// The same names, made safe the same way, as the pages' own rule gives.
TEST(GtkDialogsTest, SafeNamesFollowThePagesRule) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a/b:c?.txt", "a_b_c_.txt"},
      {"  ", "file"},
      {"x<y>|\"z*\\", "x_y___z__"},
      {".bashrc", "bashrc"},
      {"..profile.txt", "profile.txt"},
      {" . .ssh", "ssh"},
      {"...", "file"},
      {"a\u202Efdp.exe", "afdp.exe"},
      {"\u2067report\u2069.pdf", "report.pdf"},
      {"in\u200Fvoice\u200E.pdf", "invoice.pdf"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"bell\u0007\u009b.txt", "bell.txt"},
      {"\uFEFFnotes.md", "notes.md"},
      {"v1.2.tar.gz", "v1.2.tar.gz"},
      {"\u3000报告 .pdf\u00a0", "报告 .pdf"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(safe_file_name(name), safe) << name;
}

TEST(GtkDialogsTest, ASaveDialogForABareNameOpensOutsideTheWorkingDirectory) {
  gtk_init(nullptr, nullptr);
  auto working =
      std::filesystem::temp_directory_path() / ("velm-save-cwd-" + std::to_string(getpid()));
  std::filesystem::create_directories(working);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(working);
  GtkDialogs dialogs;
  bool answered = false;
  dialogs.pick_files({.mode = FileDialogRequest::Mode::Save, .default_path = "report.pdf"},
                     [&](std::vector<std::filesystem::path>) { answered = true; });
  GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  std::filesystem::current_path(before);
  ASSERT_NE(chooser, nullptr);
  // The chooser shows a folder once it has read it.
  std::filesystem::path folder;
  EXPECT_TRUE(spin_until([&] {
    g_autofree char* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
    folder = shown != nullptr ? shown : "";
    return !folder.empty();
  }));
  g_autofree char* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
  EXPECT_EQ(folder, default_save_folder());
  EXPECT_NE(folder, working);
  EXPECT_STREQ(name, "report.pdf");
  EXPECT_TRUE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser)));
  gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(spin_until([&] { return answered; }));
  std::filesystem::remove_all(working);
}

TEST(GtkDialogsTest, DialogSizesFitTheWorkArea) {
  struct Case {
    DialogSize wanted;
    DialogSize work_area;
    DialogSize fitted;
  };
  const Case cases[] = {
      {{800, 600}, {1920, 1040}, {800, 600}},    {{1096, 1090}, {1280, 1000}, {1096, 900}},
      {{3000, 3000}, {1280, 1000}, {1152, 900}}, {{1152, 900}, {1280, 1000}, {1152, 900}},
      {{0, -5}, {1280, 1000}, {1, 1}},           {{640, 480}, {0, 0}, {1, 1}},
  };
  for (const auto& [wanted, work_area, fitted] : cases) {
    EXPECT_EQ(fit_dialog_to_work_area(wanted, work_area), fitted)
        << wanted.width << "x" << wanted.height << " in " << work_area.width << "x"
        << work_area.height;
  }
}

// The chooser opens at the size it was left at, which a larger screen may have made too tall.
TEST(GtkDialogsTest, TheFileChooserOpensWithinTheWorkArea) {
  gtk_init(nullptr, nullptr);
  GObjectPtr<GSettings> settings =
      GObjectPtr<GSettings>::adopt(g_settings_new("org.gtk.Settings.FileChooser"));
  // The user's own setting comes back however the test ends.
  struct Restore {
    GSettings* settings;
    GVariant* left_at;
    ~Restore() {
      g_settings_set_value(settings, "window-size", left_at);
      g_variant_unref(left_at);
      g_settings_sync();
    }
  } restore{settings.get(), g_settings_get_value(settings.get(), "window-size")};
  g_settings_set(settings.get(), "window-size", "(ii)", 4000, 4000);

  GtkDialogs dialogs;
  bool answered = false;
  dialogs.pick_files({}, [&](std::vector<std::filesystem::path>) { answered = true; });
  GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  GdkRectangle work;
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &work);
  const int most_width = work.width * kDialogWorkAreaPercent / 100;
  const int most_height = work.height * kDialogWorkAreaPercent / 100;
  gint width = 0;
  gint height = 0;
  // The size the X server gave the mapped window, once it has answered.
  EXPECT_TRUE(spin_until(
      [&] {
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(chooser));
        if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(chooser))) return false;
        width = gdk_window_get_width(surface);
        height = gdk_window_get_height(surface);
        return width > 1 && width <= most_width && height <= most_height;
      }))
      << width << "x" << height << " in a work area of " << work.width << "x" << work.height;

  gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(spin_until([&] { return answered; }));
}

TEST(GtkDialogsTest, DialogsAreCentredOnTheirParentWithinTheWorkArea) {
  struct Case {
    GdkRectangle parent;
    DialogSize size;
    GdkRectangle work_area;
    DialogPlace place;
  };
  const Case cases[] = {
      // Centred on the parent where that fits.
      {{300, 200, 800, 600}, {400, 300}, {0, 0, 1280, 1000}, {500, 350}},
      // A tall chooser over a window low on a 1000-pixel screen: its buttons were cut off.
      {{140, 254, 1000, 700}, {1096, 822}, {0, 0, 1280, 1000}, {56, 78}},
      // A parent partly off the screen.
      {{-500, 100, 600, 400}, {400, 300}, {0, 0, 1280, 1000}, {0, 150}},
      // No parent: the work area of a second screen below a panel.
      {{1280, 30, 1920, 1050}, {800, 600}, {1280, 30, 1920, 1050}, {1840, 255}},
      // Larger than the work area: from its corner.
      {{0, 0, 1280, 1000}, {2000, 1200}, {0, 0, 1280, 1000}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(place_dialog_in_work_area(c.parent, c.size, c.work_area), c.place)
        << c.size.width << "x" << c.size.height << " over " << c.parent.x << "," << c.parent.y;
  }
}

TEST(ResizeBorder, PicksTheEdgeOrCornerUnderThePointer) {
  struct Case {
    double x;
    double y;
    std::optional<GdkWindowEdge> edge;
  };
  const Case cases[] = {
      {400, 300, std::nullopt},
      {400, 4, std::nullopt},
      {400, 0, GDK_WINDOW_EDGE_NORTH},
      {400, 599, GDK_WINDOW_EDGE_SOUTH},
      {0, 300, GDK_WINDOW_EDGE_WEST},
      {799.5, 300, GDK_WINDOW_EDGE_EAST},
      {2, 2, GDK_WINDOW_EDGE_NORTH_WEST},
      {10, 1, GDK_WINDOW_EDGE_NORTH_WEST},
      {1, 10, GDK_WINDOW_EDGE_NORTH_WEST},
      {20, 1, GDK_WINDOW_EDGE_NORTH},
      {799, 0, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, 599, GDK_WINDOW_EDGE_SOUTH_WEST},
      {798, 590, GDK_WINDOW_EDGE_SOUTH_EAST},
      {-1, 300, std::nullopt},
      {800, 300, std::nullopt},
  };
  for (const auto& [x, y, edge] : cases) {
    EXPECT_EQ(resize_edge_at(x, y, 800, 600), edge) << x << "," << y;
  }
}

TEST(NavigationPolicy, DecidesByWindowKindAndTarget) {
  struct Case {
    bool local_window;
    const char* target;
    bool new_window;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {true, "velm://localhost/index.html?settingsPopup=1", false, NavigationVerdict::Allow},
      // A frame of the page may show it; the main frame's response is refused below.
      {true, "https://example.com/", false, NavigationVerdict::Allow},
      {true, "velm://localhost.evil.example/", false, NavigationVerdict::Refuse},
      {true, "file:///etc/passwd", false, NavigationVerdict::Refuse},
      {true, "https://example.com/", true, NavigationVerdict::OpenExternally},
      {true, "MAILTO:someone@example.com", true, NavigationVerdict::OpenExternally},
      {true, "tel:+100", true, NavigationVerdict::OpenExternally},
      {true, "javascript:alert(1)", true, NavigationVerdict::Refuse},
      {true, "velm://localhost/index.html", true, NavigationVerdict::Refuse},
      {false, "https://backend.example/h5/page/agreement", false, NavigationVerdict::Allow},
      {false, "velm://localhost/index.html", false, NavigationVerdict::Refuse},
      {false, "file:///etc/passwd", false, NavigationVerdict::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide_navigation(c.local_window, c.target, c.new_window), c.verdict) << c.target;
  }
}

TEST(NavigationPolicy, LogsOfAddressesKeepOnlySchemeAndHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://files.example/d/contract.pdf?sign=s3cret#p2", "https://files.example"},
      {"HTTP://user:pass@127.0.0.1:8787/reset?token=t", "http://127.0.0.1:8787"},
      {"https://example.com", "https://example.com"},
      {"mailto:someone@example.com", "mailto:"},
      {"tel:+8613800000001", "tel:"},
      {"javascript:alert(document.cookie)", "javascript:"},
      {"no scheme at all", "(address without a scheme)"},
      {"https://a\xE2\x80\xAE" "fdp.example/x", "https://a%E2%80%AEfdp.example"},
      {"https://a\x7F b%.example", "https://a%7F%20b%25.example"},
      {"\xE2\x80\xAEhttps:x", "%E2%80%AEhttps:"},
  };
  for (const auto& [address, logged] : cases) {
    EXPECT_EQ(address_for_log(address), logged) << address;
  }
}

TEST(NavigationPolicy, LocalMainFramesShowOnlyOurPages) {
  struct Case {
    bool local_window;
    const char* address;
    bool admitted;
  };
  const Case cases[] = {
      {true, "velm://localhost/index.html", true},
      {true, "https://example.com/", false},
      {true, "http://127.0.0.1:8787/h5/agreement", false},
      {true, "velm://localhost.evil.example/", false},
      {false, "https://backend.example/h5/page/agreement", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(admits_main_frame_response(c.local_window, c.address), c.admitted) << c.address;
  }
}

TEST(NavigationPolicy, FramesNeverShowOurPages) {
  const std::pair<const char*, bool> cases[] = {
      {"velm://localhost/index.html", false},   {"velm://localhost/?settingsPopup=1", false},
      {"https://mini.example/notes", true},     {"http://127.0.0.1:8787/mini-programs/notes", true},
      {"velm://localhost.evil.example/", true},
  };
  for (const auto& [address, admitted] : cases) {
    EXPECT_EQ(admits_subframe_response(address), admitted) << address;
  }
}

TEST(NavigationPolicy, ExternalOpensAreAtMostOneASecond) {
  using namespace std::chrono_literals;
  ExternalOpenPace pace;
  const ExternalOpenPace::Clock::time_point start{};
  struct Step {
    std::chrono::milliseconds at;
    bool admitted;
  };
  const Step steps[] = {{0ms, true},    {0ms, false},   {10ms, false},
                        {999ms, false}, {1000ms, true}, {1500ms, false},
                        {2000ms, true}, {9000ms, true}, {9001ms, false}};
  for (const Step& step : steps) {
    EXPECT_EQ(pace.admit(start + step.at), step.admitted) << step.at.count();
  }
}

TEST(ContextMenuPolicy, KeepsOnlyClipboardSelectionAndEditing) {
  struct Case {
    WebKitContextMenuAction action;
    bool kept;
  };
  const Case cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, true},
      {WEBKIT_CONTEXT_MENU_ACTION_CUT, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE, true},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, true},
      {WEBKIT_CONTEXT_MENU_ACTION_DELETE, true},
      {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, true},
      {WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS, true},
      {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_STOP, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, false},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, false},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, false},
  };
  for (const Case& c : cases) EXPECT_EQ(keeps_context_menu_action(c.action), c.kept) << c.action;
}

TEST(ContextMenuPolicy, TrimsTheMenuAndItsLooseSeparators) {
  auto stock = [](WebKitContextMenuAction action) {
    return webkit_context_menu_item_new_from_stock_action(action);
  };
  WebKitContextMenu* menu = webkit_context_menu_new();
  for (WebKitContextMenuItem* item :
       {stock(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK), stock(WEBKIT_CONTEXT_MENU_ACTION_RELOAD),
        webkit_context_menu_item_new_separator(), stock(WEBKIT_CONTEXT_MENU_ACTION_COPY),
        webkit_context_menu_item_new_separator(), webkit_context_menu_item_new_separator(),
        stock(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK),
        stock(WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL), webkit_context_menu_item_new_separator(),
        stock(WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD)}) {
    webkit_context_menu_append(menu, item);
  }
  EXPECT_TRUE(trim_context_menu(menu));
  std::vector<WebKitContextMenuAction> left;
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    left.push_back(
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data)));
  }
  EXPECT_EQ(left,
            (std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                         WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
  g_object_unref(menu);

  WebKitContextMenu* page_only = webkit_context_menu_new();
  webkit_context_menu_append(page_only, stock(WEBKIT_CONTEXT_MENU_ACTION_RELOAD));
  EXPECT_FALSE(trim_context_menu(page_only));
  g_object_unref(page_only);
}

TEST(SitePermissionStore, RemembersAcrossLoadsUntilReset) {
  char pattern[] = "/tmp/velm-site-perm-XXXXXX";
  std::filesystem::path root = mkdtemp(pattern);
  std::filesystem::path file = root / "nested" / "site-permissions.json";
  {
    SitePermissionStore store(file);
    EXPECT_EQ(store.get("velm://localhost", SiteKind::Camera), SiteDecision::Default);
    ASSERT_TRUE(store.set("velm://localhost", SiteKind::Camera, SiteDecision::Allow));
    ASSERT_TRUE(store.set("velm://localhost", SiteKind::Microphone, SiteDecision::Deny));
    ASSERT_TRUE(store.set("https://other.example", SiteKind::Geolocation, SiteDecision::Allow));
  }
  {
    SitePermissionStore store(file);
    EXPECT_EQ(store.get("velm://localhost", SiteKind::Camera), SiteDecision::Allow);
    EXPECT_EQ(store.get("velm://localhost", SiteKind::Microphone), SiteDecision::Deny);
    EXPECT_EQ(store.get("velm://localhost", SiteKind::Geolocation), SiteDecision::Default);
    EXPECT_EQ(store.get("https://other.example", SiteKind::Geolocation), SiteDecision::Allow);
    ASSERT_TRUE(store.set("velm://localhost", SiteKind::Camera, SiteDecision::Default));
    ASSERT_TRUE(store.reset());
  }
  SitePermissionStore store(file);
  EXPECT_EQ(store.get("https://other.example", SiteKind::Geolocation), SiteDecision::Default);
  std::ofstream(file) << "{not json";
  SitePermissionStore broken(file);
  EXPECT_EQ(broken.get("velm://localhost", SiteKind::Camera), SiteDecision::Default);
  std::filesystem::remove_all(root);
}

// The filter the store hands back for the rules, waited for on the main loop.
ContentFilterPtr filter_from_store(const std::filesystem::path& store, const std::string& rules) {
  std::optional<Result<ContentFilterPtr>> handed;
  compile_content_filter(
      store, "rules", rules, nullptr,
      [&handed](Result<ContentFilterPtr> filter) { handed = std::move(filter); });
  if (!spin_until([&handed] { return handed.has_value(); }) || !*handed) return nullptr;
  return std::move(**handed);
}

// The stored lists with the time each was last written.
std::map<std::string, std::filesystem::file_time_type> stored_lists(
    const std::filesystem::path& store) {
  std::map<std::string, std::filesystem::file_time_type> lists;
  for (const auto& entry : std::filesystem::directory_iterator(store)) {
    lists[entry.path().filename().string()] = entry.last_write_time();
  }
  return lists;
}

TEST(ContentFilterStore, AListCompiledOnceIsLoadedUntilItsRulesChange) {
  gtk_init(nullptr, nullptr);
  char pattern[] = "/tmp/velm-content-filters-XXXXXX";
  std::filesystem::path store = mkdtemp(pattern);
  const std::string rules =
      R"([{"trigger":{"url-filter":"one\\.invalid"},"action":{"type":"block"}}])";
  const std::string other_rules =
      R"([{"trigger":{"url-filter":"two\\.invalid"},"action":{"type":"block"}}])";

  ASSERT_NE(filter_from_store(store, rules), nullptr);
  auto compiled = stored_lists(store);
  ASSERT_EQ(compiled.size(), 1u);
  ASSERT_NE(filter_from_store(store, rules), nullptr);
  EXPECT_EQ(stored_lists(store), compiled) << "the second start compiled the same rules again";

  ASSERT_NE(filter_from_store(store, other_rules), nullptr);
  EXPECT_EQ(stored_lists(store).size(), 2u) << "other rules are compiled under a name of their own";

  // A list this WebKit cannot read is compiled again.
  const std::filesystem::path first = store / compiled.begin()->first;
  std::ofstream(first, std::ios::trunc) << "not a rule list";
  ASSERT_NE(filter_from_store(store, rules), nullptr);
  std::ifstream reread(first);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(reread), {}), "not a rule list");
  std::filesystem::remove_all(store);
}

// A backend can go while its rules still compile (a loaded machine, a test that gave up): the
// compilation must not call back into the backend that went.
TEST(ContentFilterStore, AGateThatWentAwayIsNeverCalledBack) {
  gtk_init(nullptr, nullptr);
  char pattern[] = "/tmp/velm-content-filters-XXXXXX";
  std::filesystem::path store = mkdtemp(pattern);
  const std::string rules =
      R"([{"trigger":{"url-filter":"one\\.invalid"},"action":{"type":"block"}}])";
  bool called_back = false;
  {
    ContentFilterGate gate;
    compile_content_filter(store, "rules", rules, gate.cancellable(),
                           [&called_back](Result<ContentFilterPtr>) { called_back = true; });
  }
  // A later compilation of the same list answers after the one that went.
  ASSERT_NE(filter_from_store(store, rules), nullptr);
  while (g_main_context_iteration(nullptr, false)) {
  }
  EXPECT_FALSE(called_back);
  std::filesystem::remove_all(store);
}

// At start-up the main loop first turns once the first window is made and set up, and the
// window's first page waits for the list: with nothing stored, the compilation must not wait for
// that turn too. No turn here: the list is written by WebKit's worker alone, or never.
TEST(ContentFilterStore, WithNothingStoredTheListCompilesBeforeTheMainLoopTurns) {
  gtk_init(nullptr, nullptr);
  char pattern[] = "/tmp/velm-content-filters-XXXXXX";
  std::filesystem::path store = mkdtemp(pattern);
  std::optional<Result<ContentFilterPtr>> handed;
  compile_content_filter(
      store, "rules", R"([{"trigger":{"url-filter":"one\\.invalid"},"action":{"type":"block"}}])",
      nullptr, [&handed](Result<ContentFilterPtr> filter) { handed = std::move(filter); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::is_empty(store) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(std::filesystem::is_empty(store)) << "the compilation waited for the main loop";
  ASSERT_TRUE(spin_until([&handed] { return handed.has_value(); }));
  EXPECT_TRUE(*handed);
  std::filesystem::remove_all(store);
}

// A web process takes longer to start than the content rules take to compile, and the first
// window's page waits for them: its process starts with the window, before the main loop has
// turned to hand the rules over, and the page then loads in that process.
TEST(GtkBackendStart, TheFirstPagesWebProcessStartsWithItsWindow) {
  gtk_init(nullptr, nullptr);
  const auto before = own_web_processes();
  ShellHarness harness(std::map<std::string, std::string, std::less<>>{{"/index.html", kPage}});
  const auto started = [&before] {
    std::set<std::filesystem::path> started;
    std::ranges::set_difference(own_web_processes(), before, std::inserter(started, started.end()));
    return started;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (started().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto at_start = started();
  ASSERT_EQ(at_start.size(), 1u) << "the web process waited for the main loop";
  ASSERT_TRUE(wait_for_page(harness.view("main"), true));
  EXPECT_EQ(started(), at_start) << "the page loaded in another web process";
}

TEST(RenderingPolicyTest, CompositesOnlyWhereARenderNodeExists) {
  auto dri = std::filesystem::temp_directory_path() / ("velm-dri-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dri);
  EXPECT_FALSE(gpu_render_node_present(dri / "absent"));
  std::ofstream(dri / "card0").put('x');
  EXPECT_FALSE(gpu_render_node_present(dri))
      << "a display card without a render node draws nothing";
  std::ofstream(dri / "renderD128").put('x');
  EXPECT_TRUE(gpu_render_node_present(dri));
  std::filesystem::remove_all(dri);
  EXPECT_EQ(hardware_acceleration_policy(true), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  EXPECT_EQ(hardware_acceleration_policy(false), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  EXPECT_TRUE(draws_backdrop_filters(hardware_acceleration_policy(true)));
  EXPECT_FALSE(draws_backdrop_filters(hardware_acceleration_policy(false)));
}

}  // namespace
}  // namespace velm::shell::gtk::testing
