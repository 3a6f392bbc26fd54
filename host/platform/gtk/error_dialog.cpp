#include "platform/gtk/error_dialog.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/failure.hpp"
#include "platform/gtk/compat.hpp"
#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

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

std::string escaped(std::string_view text) {
  const CharPtr markup{g_markup_escape_text(text.data(), static_cast<gssize>(text.size()))};
  return markup.get();
}

// GtkLabel opens the link through GIO's default handler for https.
std::string missing_runtime_details(const MissingRuntimeNotice& notice) {
  const std::string link = escaped(notice.link);
  return escaped(notice.link_lead) + "<a href=\"" + link + "\">" + link + "</a>\n\n" + escaped(notice.closing);
}

}  // namespace

void show_failure_dialog(GtkWindow* parent, const Failure& failure, std::function<void()> dismissed) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  const bool missing = failure.cause == FailureCause::runtime_missing;
  const MissingRuntimeNotice& runtime = kWebKitGtkMissingNotice;
  const FailureNotice notice = failure_notice(failure);
  const std::string headline(missing ? runtime.headline : notice.headline);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", headline.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(notice.title).c_str());
  compat::show_message_icon(GTK_MESSAGE_DIALOG(dialog), "dialog-error");
  if (missing) {
    gtk_message_dialog_format_secondary_markup(GTK_MESSAGE_DIALOG(dialog), "%s",
                                               missing_runtime_details(runtime).c_str());
  } else {
    // The description is the error's own text: shown as text, never read as markup.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", notice.details.c_str());
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), nullptr);
  // The signal owns the callback from here on and frees it when it is disconnected.
  auto callback = std::make_unique<Callback>(std::move(dismissed));
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(on_destroy), callback.release(), &free_callback,
                        static_cast<GConnectFlags>(0));
  gtk_widget_show_all(dialog);
}

}  // namespace nimbra::gtk
