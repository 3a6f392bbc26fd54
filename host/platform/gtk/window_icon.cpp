/*
 * Wraps the embedded square RGBA icon pixels in a GdkPixbuf without copying them.
 */
#include "platform/gtk/window_icon.hpp"

#include "core/embedded.hpp"

namespace nimbra::gtk {

ObjectPtr<GdkPixbuf> make_window_icon() {
  constexpr int kSize = embedded::kWindowIconSize;
  // Four bytes per pixel: a 16-pixel row is 64 bytes. No destroy function, since the pixels are
  // never freed.
  return ObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_data(embedded::window_icon_rgba().data(), GDK_COLORSPACE_RGB, TRUE,
                                                       8, kSize, kSize, kSize * 4, nullptr, nullptr));
}

}  // namespace nimbra::gtk
