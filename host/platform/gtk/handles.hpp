// One owner per GLib handle: unique_ptr with the matching free function.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace nimbra::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// For a new widget or other initially floating object that we keep: take the floating
// reference as our own.
template <class T>
ObjectPtr<T> adopt_floating(T* object) {
  return ObjectPtr<T>(static_cast<T*>(g_object_ref_sink(object)));
}

// A second reference to an object someone else owns.
template <class T>
ObjectPtr<T> add_ref(T* object) {
  return ObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct ErrorFree {
  void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct CharFree {
  void operator()(gchar* text) const noexcept { g_free(text); }
};
using CharPtr = std::unique_ptr<gchar, CharFree>;

struct BytesUnref {
  void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using BytesPtr = std::unique_ptr<GBytes, BytesUnref>;

// Collects a GError from a C call: `call(..., error.out())`, then test `error`.
class ErrorSlot {
 public:
  GError** out() noexcept { return &raw_; }
  ErrorPtr take() noexcept { return ErrorPtr(std::exchange(raw_, nullptr)); }
  ~ErrorSlot() { take(); }
  ErrorSlot() = default;
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace nimbra::gtk
