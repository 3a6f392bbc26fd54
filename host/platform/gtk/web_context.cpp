/*
 * Builds the WebKit web context: a data manager rooted in per-application folders, the smallest
 * cache model, and a handler for the private origin's URI scheme. The handler refuses any other
 * host, lets serve_asset choose the answer by path, and turns that AssetResponse into a WebKit
 * response. Any failure ends the request as a GIO error, so every request is finished.
 */
#include "platform/gtk/web_context.hpp"

#include <memory>
#include <string>

#include "core/asset_router.hpp"
#include "core/private_origin.hpp"
#include "platform/gtk/compat.hpp"

namespace nimbra::gtk {
namespace {

// g_bytes_new copies the body; the stream is given its exact length, and the status and media type
// are set before the request is finished.
void finish(WebKitURISchemeRequest* request, const AssetResponse& answer) {
  BytesPtr bytes{g_bytes_new(answer.body.data(), answer.body.size())};
  ObjectPtr<GInputStream> stream{g_memory_input_stream_new_from_bytes(bytes.get())};
  ObjectPtr<WebKitURISchemeResponse> response{
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size()))};
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  // The media type is copied into a std::string to get a NUL-terminated pointer for the C call.
  compat::set_response_media_type(response.get(), std::string(answer.media_type).c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// What the scheme's handler serves, and for whom.
struct Served {
  PrivateOrigin origin;
  std::span<const Asset> assets;
};

// The page sees a foreign-host request fail as "not found".
void refuse(WebKitURISchemeRequest* request, const char* reason) {
  ErrorPtr failure{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason)};
  webkit_uri_scheme_request_finish_error(request, failure.get());
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  try {
    const auto& served = *static_cast<const Served*>(data);
    // The scheme reaches this handler with any host; only the private origin has assets.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A request on the same scheme but with another host stops here, before any asset lookup.
    if (!uri || !is_private_origin(uri, served.origin)) {
      refuse(request, "no such origin");
      return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is served as the empty path; serve_asset decides what that returns.
    finish(request, serve_asset(path ? path : "", served.assets));
  } catch (const std::exception& error) {
    // The exception's message goes into the GIO error, so the failure reaches the page with its
    // reason.
    ErrorPtr failure{g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "cannot serve the request: %s", error.what())};
    webkit_uri_scheme_request_finish_error(request, failure.get());
  } catch (...) {
    ErrorPtr failure{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "cannot serve the request")};
    webkit_uri_scheme_request_finish_error(request, failure.get());
  }
}

std::string profile_folder(const gchar* base, std::string_view identifier) {
  CharPtr path{g_build_filename(base, std::string(identifier).c_str(), nullptr)};
  return path.get();
}

}  // namespace

ObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config, std::span<const Asset> assets) {
  // With identifier X, site data goes to the user data folder's X subfolder and cache to the user
  // cache folder's X subfolder, so the profile persists across runs.
  const std::string data = profile_folder(g_get_user_data_dir(), config.identifier);
  const std::string cache = profile_folder(g_get_user_cache_dir(), config.identifier);
  ObjectPtr<WebKitWebsiteDataManager> data_manager{webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr)};
  ObjectPtr<WebKitWebContext> context{webkit_web_context_new_with_website_data_manager(data_manager.get())};

  // One local page and no browsing: the smallest caches serve it.
  webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(config.origin.scheme);
  // The context owns the handler's data and drops it with the handler.
  auto served = std::make_unique<Served>(Served{config.origin, assets});
  // The handler gets `served` as its data; the destroy lambda deletes it when the context drops
  // the handler, so it lives as long as the registration. Only the span is stored, so the assets
  // themselves must outlive the context.
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), &on_asset_request, served.release(),
                                         [](gpointer owned) { std::unique_ptr<Served>(static_cast<Served*>(owned)); });
  // A secure context, so that the page may write to the clipboard after a click.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context.get()),
                                                        scheme.c_str());
  return context;
}

}  // namespace nimbra::gtk
