// The window icon, from the embedded 16 x 16 RGBA pixels.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {

// Wraps the embedded pixels without copying them; they have static storage duration,
// so they outlive every window that shows the icon.
ObjectPtr<GdkPixbuf> make_window_icon();

}  // namespace nimbra::gtk
