#include "platform/gtk/error_dialog.hpp"

#include <memory>
#include <utility>

#include "platform/gtk/compat.hpp"

namespace nimbra::gtk {
namespace {

constexpr const char* kTitle = "Error";
constexpr const char* kHeadline = "Could not find the WebKitGTK Runtime.";
// GtkLabel opens the link through GIO's default handler for https.
constexpr const char* kDetails =
    "Make sure it is installed or download it from "
    "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
    "You may have it installed on another user account, but it is not available for this one.";

using Callback = std::function<void()>;

void on_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

void on_destroy(GtkWidget*, gpointer data) {
  auto* dismissed = static_cast<Callback*>(data);
  try {
    if (*dismissed) std::exchange(*dismissed, nullptr)();
  } catch (...) {
    // The run cannot go on without its outcome: end the loop, and main reports it.
    gtk_main_quit();
  }
}

void free_callback(gpointer data, GClosure*) {
  std::unique_ptr<Callback> owned(static_cast<Callback*>(data));
}

}  // namespace

void show_runtime_error_dialog(GtkWindow* parent, std::function<void()> dismissed) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", kHeadline);
  gtk_window_set_title(GTK_WINDOW(dialog), kTitle);
  compat::show_message_icon(GTK_MESSAGE_DIALOG(dialog), "dialog-error");
  gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s", kDetails);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  // The signal owns the callback from here on and frees it when it is disconnected.
  auto callback = std::make_unique<Callback>(std::move(dismissed));
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), callback.release(), &free_callback,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
}

}  // namespace nimbra::gtk
