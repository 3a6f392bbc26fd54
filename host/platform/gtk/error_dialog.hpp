// The "Error" dialog shown before a failed run ends: the missing-runtime notice with
// its link, or the plain sentence of the failure and its description.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "core/failure.hpp"

namespace nimbra::gtk {

// Modal over `parent` (which may be null) and not blocking: `dismissed` runs once, when
// the dialog goes away by its button, its close button or with its parent.
void show_failure_dialog(GtkWindow* parent, const Failure& failure, std::function<void()> dismissed);

}  // namespace nimbra::gtk
