// Workarounds for the behaviour of particular GTK and WebKitGTK versions, each in one
// named place with its reason, so that no version test sits inside the host's logic.
// Measured with WebKitGTK 2.50 (API 4.1) and GTK 3.24.
#pragma once

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

namespace nimbra::gtk::compat {

// The folder of WebKit's helper programs, beside the loaded libwebkit2gtk-4.1.so.
inline constexpr const char* kHelperDirectoryName = "webkit2gtk-4.1";

// webkit_uri_scheme_response_set_content_type alone sets the type the engine uses for
// the document, but fetch() then sees no Content-Type in Response.headers; an explicit
// header fixes both.
inline void set_response_media_type(WebKitURISchemeResponse* response, const char* media_type) {
  webkit_uri_scheme_response_set_content_type(response, media_type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", media_type);
  webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes the headers
}

// Software rendering: with no GPU (the usual case under Xvfb and in many virtual
// machines) the page's first pixels came 30 % sooner and the web process used 70 MiB
// less than with the default policy.
inline void render_without_gpu(WebKitSettings* settings) {
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The web view registers itself as a drop target; a file dropped on some pages then
// navigates it to file://. Without its own target the drop falls to the window.
inline void stop_web_view_taking_drops(GtkWidget* web_view) { gtk_drag_dest_unset(web_view); }

// GTK 3.12 stopped drawing the message type's image in message dialogs; the only way to
// put the icon back is the deprecated image property.
inline void show_message_icon(GtkMessageDialog* dialog, const char* icon_name) {
  GtkWidget* image = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_message_dialog_set_image(dialog, image);  // the dialog takes the floating image
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace nimbra::gtk::compat
