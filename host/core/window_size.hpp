// Logical window sizes on screens of any density.
#pragma once

namespace nimbra {

inline constexpr unsigned kBaseDpi = 96;  // 100 %: one logical pixel is one device pixel

struct PixelSize {
  int width;
  int height;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Device pixels for a size given in logical pixels, rounded to the nearest (halves away
// from zero, as the system's own scaling does). 0 dpi counts as the base density.
PixelSize scale_for_dpi(PixelSize logical, unsigned dpi) noexcept;

}  // namespace nimbra
