/*
 * Connects the page of one window with the application in both directions. `install_scripts` puts
 * a channel script into a private script world and the bridge and module scripts into the page's
 * own world. An invocation arrives at `on_message`, has its envelope checked against the token and
 * its payload parsed, and then either settles a permission ask here or goes to
 * `App::handle_invoke` with a responder. Answers return to the main thread before they touch
 * WebKit. `deliver` goes the other way and runs a script in the page.
 */
#include "shell/gtk/page_bridge.h"

#include <memory>
#include <random>

#include "shell/app.h"
#include "shell/bridge/page_scripts.h"
#include "shell/gtk/site_permissions.h"
#include "shell/invoke_envelope.h"
#include "shell/log.h"
#include "shell/page_message.h"
#include "shell/permissions.h"

namespace velm::shell::gtk {
namespace {

// 32 hex digits of 4 bits each give a token of 128 bits, drawn from the system's random device.
std::string random_token() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> hex(0, 15);
  std::string token;
  for (int i = 0; i < 32; ++i) token += "0123456789abcdef"[hex(device)];
  return token;
}

// The reply slot of one invocation. Replies go out on the main thread; the references are
// dropped there too, whichever thread lets go of the last copy.
class PendingReply {
 public:
  // WebKit's own references may end when the signal handler returns, while the answer can come
  // much later, so both objects are retained here.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    // True on the thread that is running the default main loop, where the references can be
    // dropped at once. Elsewhere they are passed to that loop.
    if (g_main_context_is_owner(g_main_context_default())) {
      release(reply_, context_);
      return;
    }
    struct Refs {
      WebKitScriptMessageReply* reply;
      JSCContext* context;
    };
    // The idle callback takes over the struct and frees it. It holds plain copies of the pointers
    // because this object is gone by the time it runs.
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<Refs> refs(static_cast<Refs*>(data));
          release(refs->reply, refs->context);
          return G_SOURCE_REMOVE;
        },
        std::make_unique<Refs>(Refs{reply_, context_}).release());
  }

  void send(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    // `jsc_value_new_string` returned a reference of our own, which has to be given back after the
    // reply.
    g_object_unref(value);
  }

 private:
  static void release(WebKitScriptMessageReply* reply, JSCContext* context) {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The bridge object's own words about the permission requests of the top document; no module
// command starts with "__".
constexpr std::string_view kPermissionAsk = "__velm_permission_ask";
// `took_permission_ask` handles both names, so they never reach the application's command
// handling.
constexpr std::string_view kPermissionSettled = "__velm_permission_settled";

// Invalid UTF-8 in an outcome is replaced rather than thrown on, so that the page still gets an
// answer.
std::string answer_text(const InvokeOutcome& outcome) {
  return answer_message(outcome).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The handler lives in a script world of its own, which only the channel script runs in: a
// handler of the page's world would be there for every frame to post to, and WebKit copies a
// frame's message into this process, on the main thread, before the token check can refuse it.
constexpr const char* kChannelWorld = "velm-bridge";

// Into the top frame of our own pages only; in the page's own world unless one is named.
void add_user_script(WebKitUserContentManager* manager, const std::string& source,
                     const char* world = nullptr) {
  // The pattern covers every path under our origin. The string must live until the script has been
  // created, since the list only points into it.
  std::string allowed(kAppOrigin);
  allowed += "/*";
  const char* const allow_list[] = {allowed.c_str(), nullptr};
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kTime = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), kFrames, kTime, allow_list, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), kFrames, kTime, world, allow_list,
                                             nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds its own reference to the script by now.
  webkit_user_script_unref(script);
}

}  // namespace

PageBridge::PageBridge(App& app, std::string label, WebKitWebView* view,
                       WebKitUserContentManager* manager)
    : app_(app),
      label_(std::move(label)),
      view_(view),
      manager_(GObjectPtr<WebKitUserContentManager>::retain(manager)),
      token_(random_token()) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         kChannelWorld);
  // The part after "::" is the signal's detail and has to equal the handler name registered above,
  // or no message arrives here.
  handler_id_ = g_signal_connect(manager, "script-message-with-reply-received::velm",
                                 G_CALLBACK(on_message), this);
}

PageBridge::~PageBridge() {
  // The handler carries a bare pointer to this bridge. The manager was retained in the
  // constructor, so it is still there to disconnect from.
  g_signal_handler_disconnect(manager_.get(), handler_id_);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(),
                                                                         kHandlerName, kChannelWorld);
}

void PageBridge::install_scripts(const std::vector<std::string>& module_scripts,
                                 bool draws_backdrop_filters) {
  // The token goes to the channel script alone; the configuration for the page's world below does
  // not contain it. These scripts run at document start, so a page loaded before this call does
  // not get them.
  const Json channel_config = {{"token", token_}};
  add_user_script(manager_.get(),
                  std::string(bridge::channel_script()) + "(JSON.parse(" +
                      script_string_literal(channel_config.dump()) + "));\n",
                  kChannelWorld);
  const Json config = {{"windowLabel", label_}, {"drawsBackdropFilters", draws_backdrop_filters}};
  // The configuration travels as a quoted string that the page parses, so quotes or other special
  // characters in a label cannot break the script's syntax.
  std::string bridge = std::string(bridge::bridge_script()) + "(JSON.parse(" +
                       script_string_literal(config.dump()) + "));\n";
  add_user_script(manager_.get(), bridge);
  for (const std::string& script : module_scripts) add_user_script(manager_.get(), script);
}

void PageBridge::deliver(const std::string& message_json) {
  if (view_ == nullptr) return;
  // Checked on each delivery because the view may have moved elsewhere since the last one; a
  // message for our page must not run in a foreign one and is dropped instead.
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr || !PageOrigin::from_address(uri).local) return;
  // The guard makes this do nothing in a document where the bridge object is absent.
  std::string script = "window.__VELM_SHELL__&&window.__VELM_SHELL__.__deliver(" +
                       script_string_literal(message_json) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean PageBridge::on_message(WebKitUserContentManager*, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer self) {
  // Nothing may unwind into WebKit's C code. The page gets only a fixed error text; the details of
  // a known exception go to the log.
  try {
    static_cast<PageBridge*>(self)->handle_message(value, reply);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "invoke message failed: {}", e.what());
    webkit_script_message_reply_return_error_message(reply, "invoke message failed");
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, "invoke message failed");
  }
  // TRUE tells WebKit that the reply is taken care of, even if it is sent later.
  return TRUE;
}

void PageBridge::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // Shared, because the responder and the task it posts each hold the reply slot; it is released
  // when the last of them lets go.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (!jsc_value_is_string(value)) {
    // Refusals are sent as ordinary reply values in the answer format, not as script errors.
    return pending->send(answer_text(Rejected{"invalid invoke message"}));
  }
  char* raw = jsc_value_to_string(value);
  auto envelope = read_invoke_envelope(raw != nullptr ? raw : "", token_);
  g_free(raw);
  if (!envelope) return pending->send(answer_text(Rejected{envelope.error().message}));
  std::string command = std::move(envelope->command);
  const std::string& payload_text = envelope->payload_text;
  auto payload = parse_json_payload(payload_text);
  if (!payload) return pending->send(answer_text(Rejected{payload.error().message}));
  // Settled before the application sees it; the page gets a null result even when the ask was
  // malformed.
  if (took_permission_ask(command, payload->value)) return pending->send(answer_text(Resolved{nullptr}));

  MainExecutor& main = app_.main_thread();
  // The responder may be called on another thread, so it only posts, and the script value is made
  // on the main thread. The executor is captured by reference and must outlive the responder.
  Responder responder([pending, &main](InvokeOutcome outcome) {
    main.post([pending, outcome = std::move(outcome)] { pending->send(answer_text(outcome)); });
  });
  app_.handle_invoke(
      Invocation{std::move(command), std::move(*payload), label_, std::move(responder)});
}

// The result says whether the command was one of the bridge's own, not whether it was valid. An
// ask without a non-negative integer id, such as -1 or "7", is dropped but still returns true, so
// that it is not passed on as a module command.
bool PageBridge::took_permission_ask(const std::string& command, const Json& payload) {
  if (command != kPermissionAsk && command != kPermissionSettled) return false;
  const auto id = payload.find("id");
  if (!payload.is_object() || id == payload.end() || !id->is_number_unsigned()) return true;
  if (command == kPermissionSettled) {
    asks_->withdraw(id->get<std::uint64_t>());
    return true;
  }
  std::set<std::string> kinds;
  if (auto listed = payload.find("kinds"); listed != payload.end() && listed->is_array()) {
    for (const Json& kind : *listed) {
      // Names that are not strings or that `site_kind_from_name` does not know are skipped, and
      // the set merges duplicates. If none is left, or "kinds" is no array, the ask is still
      // announced with an empty set.
      if (kind.is_string() && site_kind_from_name(kind.get<std::string>())) {
        kinds.insert(kind.get<std::string>());
      }
    }
  }
  asks_->announce(id->get<std::uint64_t>(), std::move(kinds));
  return true;
}

}  // namespace velm::shell::gtk
