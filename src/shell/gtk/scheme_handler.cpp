#include "shell/gtk/scheme_handler.h"

#include <gio/gio.h>

#include <memory>

#include "shell/assets.h"
#include "shell/content_policy.h"
#include "shell/log.h"
#include "shell/permissions.h"

namespace velm::shell::gtk {
namespace {

void finish_not_found(WebKitURISchemeRequest* request, const char* uri) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", uri);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, const AssetProvider& assets) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  if (!PageOrigin::from_address(uri).local) return finish_not_found(request, uri);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto asset = serve_asset(assets, path != nullptr ? path : "/");
  if (!asset) return finish_not_found(request, uri);

  auto content = std::make_unique<Bytes>(std::move(asset->content));
  gsize size = content->size();
  const void* data = content->data();
  GBytes* bytes = g_bytes_new_with_free_func(
      data, size,
      [](gpointer owned) { std::unique_ptr<Bytes> release(static_cast<Bytes*>(owned)); },
      content.release());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const HeaderField& field : app_response_headers(assets, asset->key)) {
    soup_message_headers_append(headers, field.name.c_str(), field.value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    serve(request, *static_cast<const AssetProvider*>(data));
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "serving {} failed: {}",
            webkit_uri_scheme_request_get_uri(request), e.what());
    finish_not_found(request, webkit_uri_scheme_request_get_uri(request));
  }
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         const_cast<AssetProvider*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velm::shell::gtk
