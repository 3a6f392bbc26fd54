// The pilot's choice of where to save a file: GTK's file chooser, modal to the window.
#pragma once

#include <gtk/gtk.h>

#include "core/commands.hpp"

namespace nimbra::gtk {

// Title of the dialog, by which tests find it too.
inline constexpr const char* kSaveDialogTitle = "Save weather preset";

// A ChooseSaveFile that shows the file chooser over `parent`, proposing the file name,
// and answers when the pilot saves or cancels. `parent` must outlive the service; a
// dialog still open when it goes is destroyed with it, unanswered.
ChooseSaveFile make_save_dialog(GtkWindow* parent);

}  // namespace nimbra::gtk
