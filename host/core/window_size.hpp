// Logical window sizes on screens of any density.
#pragma once

namespace nimbra {

inline constexpr unsigned kBaseDpi = 96;  // 100 %: one logical pixel is one device pixel

struct PixelSize {
  int width;
  int height;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct PixelRect {
  int left;
  int top;
  int right;
  int bottom;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// `window` moved, and shrunk where it must be, to lie within `area` (a monitor's work
// area): 800 x 600 logical pixels at 200 % are taller than many laptop screens.
PixelRect fit_within(PixelRect window, PixelRect area) noexcept;

// Device pixels for a size given in logical pixels, rounded to the nearest (halves away
// from zero, as the system's own scaling does). 0 dpi counts as the base density.
PixelSize scale_for_dpi(PixelSize logical, unsigned dpi) noexcept;

}  // namespace nimbra
