// The dialog shown when the web engine cannot run, before the process ends.
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace nimbra::gtk {

// Modal over `parent` (which may be null) and not blocking: `dismissed` runs once, when
// the dialog goes away by its button, its close button or with its parent.
void show_runtime_error_dialog(GtkWindow* parent, std::function<void()> dismissed);

}  // namespace nimbra::gtk
