#include "platform/gtk/save_dialog.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

// Kept with the dialog's response handler and freed with it.
struct PendingChoice {
  FileChosen chosen;
};

gboolean destroy_dialog(gpointer dialog) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
  return G_SOURCE_REMOVE;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingChoice*>(data);
  std::optional<std::filesystem::path> file;
  if (response == GTK_RESPONSE_ACCEPT) {
    const CharPtr name{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))};
    if (name) file = std::filesystem::path(name.get());
  }
  // Answer once. The dialog goes (freeing `pending`) once GTK has finished with this
  // response: the file chooser still works on its widgets after the signal.
  FileChosen chosen = std::exchange(pending->chosen, nullptr);
  gtk_widget_hide(GTK_WIDGET(dialog));
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroy_dialog, add_ref(GTK_WIDGET(dialog)).release(), g_object_unref);
  if (chosen) chosen(std::move(file));
}

void free_pending(gpointer data, GClosure*) { delete static_cast<PendingChoice*>(data); }

}  // namespace

ChooseSaveFile make_save_dialog(GtkWindow* parent) {
  return [parent](std::string file_name, FileChosen chosen) {
    // GTK owns a toplevel dialog until it is destroyed (in on_response, or with `parent`).
    GtkWidget* dialog = gtk_file_chooser_dialog_new(kSaveDialogTitle, parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                    "_Cancel", GTK_RESPONSE_CANCEL, "_Save", GTK_RESPONSE_ACCEPT,
                                                    nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    // An existing file is replaced only when nimbra wrote it; the core decides, not a question.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
    gtk_file_chooser_set_current_name(chooser, file_name.c_str());

    GtkFileFilter* presets = gtk_file_filter_new();  // the chooser takes it
    gtk_file_filter_set_name(presets, "Weather presets (*.WPR)");
    gtk_file_filter_add_pattern(presets, "*.[Ww][Pp][Rr]");
    gtk_file_chooser_add_filter(chooser, presets);

    auto pending = std::make_unique<PendingChoice>(PendingChoice{std::move(chosen)});
    g_signal_connect_data(dialog, "response", G_CALLBACK(on_response), pending.release(), free_pending,
                          GConnectFlags{});
    gtk_widget_show(dialog);
  };
}

}  // namespace nimbra::gtk
