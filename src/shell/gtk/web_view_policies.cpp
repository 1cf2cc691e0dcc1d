/*
 * Answers a web view's questions about where it may go, what opens outside it, which site
 * permissions it gets and what its context menu shows. connect_web_view_policies ties one
 * ViewPolicy to the view's lifetime and hands the signal handlers a raw pointer to it. Navigations
 * are judged when asked for and again when the response arrives; addresses meant for outside, from
 * a navigation or a new window, meet in open_externally and share one pace. Permission requests
 * are settled from stored decisions or by a dialog, whose answer is stored for later requests and
 * state queries.
 */
#include "shell/gtk/web_view_policies.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "shell/app.h"
#include "shell/gtk/context_menu_policy.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/navigation_policy.h"
#include "shell/gtk/site_permissions.h"
#include "shell/log.h"
#include "shell/modules/opener.h"

namespace velm::shell::gtk {
namespace {

// Belongs to one view and is freed with it. The app and the permission store are held by
// reference, so both must outlive the view.
struct ViewPolicy {
  App& app;
  SitePermissionStore& permissions;
  bool local_window;
  ExternalOpenPace open_pace;
  std::shared_ptr<AnnouncedAsks> asks;  // local windows only
};

// Answers an empty string when there is no address or no origin text; decide_permission refuses on
// that.
std::string origin_of_uri(const char* uri) {
  if (uri == nullptr) return {};
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
  if (origin == nullptr) return {};
  char* text = webkit_security_origin_to_string(origin);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  webkit_security_origin_unref(origin);
  return result;
}

std::string_view kind_label(SiteKind kind) {
  switch (kind) {
    case SiteKind::Camera:
      return "摄像头";
    case SiteKind::Microphone:
      return "麦克风";
    case SiteKind::Geolocation:
      return "位置信息";
    case SiteKind::Notifications:
      return "通知";
  }
  return {};
}

// The kinds a request asks for; empty for requests we always refuse.
std::vector<SiteKind> kinds_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen capture gives no kinds, which decide_permission turns into a refusal without asking.
    if (webkit_user_media_permission_is_for_display_device(media)) return {};
    std::vector<SiteKind> kinds;
    if (webkit_user_media_permission_is_for_audio_device(media)) {
      kinds.push_back(SiteKind::Microphone);
    }
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(SiteKind::Camera);
    return kinds;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {SiteKind::Geolocation};
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {SiteKind::Notifications};
  return {};
}

// What the dialog needs once the signal handler has returned. It holds its own reference to the
// request, which keeps the request open until the user answers.
struct Prompt {
  GObjectPtr<WebKitPermissionRequest> request;
  SitePermissionStore& permissions;
  std::string origin;
  std::vector<SiteKind> undecided;
};

// Takes back the Prompt that ask_user released and frees it on return. Anything but the "允许"
// button counts as a refusal, closing the dialog included, and that refusal is stored as well.
void on_prompt_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Prompt> prompt(static_cast<Prompt*>(data));
  bool allowed = response == GTK_RESPONSE_YES;
  for (SiteKind kind : prompt->undecided) {
    auto saved = prompt->permissions.set(prompt->origin, kind,
                                         allowed ? SiteDecision::Allow : SiteDecision::Deny);
    // A failed save is only logged: the answer still holds for this request, but the store may not
    // know it next time.
    if (!saved) log::at(log::Level::Warn, "velm_shell", "{}", saved.error().message);
  }
  if (allowed) {
    webkit_permission_request_allow(prompt->request.get());
  } else {
    webkit_permission_request_deny(prompt->request.get());
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Shows the dialog and returns without waiting. It names only the undecided kinds, for example
// "麦克风、摄像头" when both are open.
void ask_user(WebKitWebView* view, std::unique_ptr<Prompt> prompt) {
  std::string kinds;
  for (SiteKind kind : prompt->undecided) {
    if (!kinds.empty()) kinds += "、";
    kinds += kind_label(kind);
  }
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  // The text goes in through "%s", so a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      fmt::format("允许 {} 使用{}吗？", prompt->origin, kinds).c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), "拒绝", GTK_RESPONSE_NO);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "允许", GTK_RESPONSE_YES);
  g_signal_connect(dialog, "response", G_CALLBACK(on_prompt_response), prompt.release());
  gtk_widget_show(dialog);
}

// Without asks nothing counts as announced, so a local window connected with a null pointer has
// its permission requests refused.
bool announced_by_top_document(ViewPolicy& policy, const std::vector<SiteKind>& kinds) {
  if (!policy.asks) return false;
  std::vector<std::string> names;
  for (SiteKind kind : kinds) names.emplace_back(site_kind_name(kind));
  return policy.asks->take(names);
}

// Every kind asked for must be allowed. One stored Deny refuses the whole request at once; with
// the microphone on Allow and the camera on Default, the user is asked about the camera alone.
void decide_permission(WebKitWebView* view, WebKitPermissionRequest* request, ViewPolicy& policy) {
  std::vector<SiteKind> kinds = kinds_of(request);
  // This is the origin of the page the view shows, not of the frame that asks.
  std::string origin = origin_of_uri(webkit_web_view_get_uri(view));
  if (kinds.empty() || origin.empty()) return webkit_permission_request_deny(request);
  // The request does not name its frame: in a local window only what the top document said it
  // was asking for is the app's; anything else is a frame's and gets neither the app's
  // remembered answer nor a prompt in the app's name.
  if (policy.local_window && !announced_by_top_document(policy, kinds)) {
    return webkit_permission_request_deny(request);
  }
  std::vector<SiteKind> undecided;
  for (SiteKind kind : kinds) {
    SiteDecision decision = policy.permissions.get(origin, kind);
    if (decision == SiteDecision::Deny) return webkit_permission_request_deny(request);
    if (decision == SiteDecision::Default) undecided.push_back(kind);
  }
  if (undecided.empty()) return webkit_permission_request_allow(request);
  ask_user(view,
           std::make_unique<Prompt>(Prompt{GObjectPtr<WebKitPermissionRequest>::retain(request),
                                           policy.permissions, origin, std::move(undecided)}));
}

// Exceptions are caught here because they must not pass through GLib's C code. TRUE claims the
// request even while a dialog is still open; the Prompt settles it later.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer data) {
  try {
    decide_permission(view, request, *static_cast<ViewPolicy*>(data));
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "permission request failed: {}", e.what());
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// Tells a page its permission state without prompting. The origin comes from the query itself, and
// Default is reported as "prompt". FALSE leaves names we don't know to WebKit.
gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto& policy = *static_cast<ViewPolicy*>(data);
  auto kind = site_kind_from_name(webkit_permission_state_query_get_name(query));
  if (!kind) return FALSE;
  WebKitSecurityOrigin* origin = webkit_permission_state_query_get_security_origin(query);
  char* text = webkit_security_origin_to_string(origin);
  std::string origin_text = text != nullptr ? text : "";
  g_free(text);
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
  switch (policy.permissions.get(origin_text, *kind)) {
    case SiteDecision::Allow:
      state = WEBKIT_PERMISSION_STATE_GRANTED;
      break;
    case SiteDecision::Deny:
      state = WEBKIT_PERMISSION_STATE_DENIED;
      break;
    case SiteDecision::Default:
      break;
  }
  webkit_permission_state_query_finish(query, state);
  return TRUE;
}

void open_externally(ViewPolicy& policy, const std::string& target) {
  // The pace belongs to the view, so links and window.open calls in the same view count against
  // each other.
  if (!policy.open_pace.admit(ExternalOpenPace::Clock::now())) {
    log::at(log::Level::Info, "velm_shell", "opening {} refused: too soon after the last",
            address_for_log(target));
    return;
  }
  App& app = policy.app;
  try {
    if (auto opened = modules::open_url_in_scope(app, target, std::nullopt); !opened) {
      // The opener's reasons quote the address whole.
      std::string reason = opened.error().message;
      const std::string shown = address_for_log(target);
      // Replaces every occurrence of the address with its loggable form. The search resumes behind
      // the inserted text, so a form that contains the address cannot loop forever: a match at 8
      // with a form of 5 characters resumes at 13. An empty address would match everywhere and is
      // left out.
      for (std::size_t at = reason.find(target); at != std::string::npos && !target.empty();
           at = reason.find(target, at + shown.size())) {
        reason.replace(at, target.size(), shown);
      }
      log::at(log::Level::Info, "velm_shell", "{}", reason);
    }
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "opening {} failed: {}", address_for_log(target),
            e.what());
  }
}

// window.open: no web view of ours opens; the address goes to the system opener.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& policy = *static_cast<ViewPolicy*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri != nullptr ? uri : "";
  if (decide_navigation(policy.local_window, target, true) == NavigationVerdict::OpenExternally) {
    open_externally(policy, target);
  } else {
    log::at(log::Level::Info, "velm_shell", "new window for {} refused", address_for_log(target));
  }
  // Null tells WebKit that no new view was made.
  return nullptr;
}

// Which frame a page is for is known for sure only here: a local window's request for a remote
// page went out as one of its frames may have asked for it, but the page is not shown in its
// main frame; and no frame shows a page of ours.
gboolean decide_response(WebKitResponsePolicyDecision* decision, const ViewPolicy& policy) {
  const char* uri =
      webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
  std::string target = uri != nullptr ? uri : "";
  bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
  bool admitted = main_frame ? admits_main_frame_response(policy.local_window, target)
                             : admits_subframe_response(target);
  // FALSE leaves the decision to WebKit, which then loads the response as usual.
  if (admitted) return FALSE;
  log::at(log::Level::Info, "velm_shell", "{}navigation to {} refused", main_frame ? "" : "frame ",
          address_for_log(target));
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto& policy = *static_cast<ViewPolicy*>(data);
  // Responses must be sorted out first: the cast below fits only the navigation and new-window
  // types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    return decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision), policy);
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri != nullptr ? uri : "";
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  switch (decide_navigation(policy.local_window, target, new_window)) {
    case NavigationVerdict::Allow:
      return FALSE;
    case NavigationVerdict::Refuse:
      log::at(log::Level::Info, "velm_shell", "navigation to {} refused", address_for_log(target));
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case NavigationVerdict::OpenExternally:
      // The view stays on its page whether or not the opener then takes the address.
      webkit_policy_decision_ignore(decision);
      open_externally(policy, target);
      return TRUE;
  }
  return FALSE;
}

// Showing nothing when nothing is left.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  // The result is turned round: TRUE tells WebKit the menu is dealt with, which keeps it from
  // showing.
  return trim_context_menu(menu) ? FALSE : TRUE;
}

}  // namespace

// Call once per view. A second call would replace the data under the same key and free the first
// policy while the handlers connected earlier still point to it.
void connect_web_view_policies(WebKitWebView* view, App& app, SitePermissionStore& permissions,
                               bool local_window, std::shared_ptr<AnnouncedAsks> asks) {
  auto policy = std::make_unique<ViewPolicy>(
      ViewPolicy{app, permissions, local_window, {}, std::move(asks)});
  ViewPolicy* data = policy.get();
  // From here the view owns the policy, and data stays valid for the handlers as long as the view
  // keeps it.
  g_object_set_data_full(G_OBJECT(view), "velm-view-policy", policy.release(), [](gpointer owned) {
    std::unique_ptr<ViewPolicy>(static_cast<ViewPolicy*>(owned));
  });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(view, "create", G_CALLBACK(on_create), data);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), data);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query_permission), data);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace velm::shell::gtk
