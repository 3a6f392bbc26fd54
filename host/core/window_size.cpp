/*
 * Converts logical sizes to device pixels and keeps a window rectangle inside a monitor's work
 * area, using integer arithmetic only. Rounding is to the nearest pixel, with halves away from
 * zero.
 */
#include "core/window_size.hpp"

#include <algorithm>
#include <cstdint>

namespace nimbra {
namespace {

int scale(int logical, unsigned dpi) noexcept {
  // The 64-bit product cannot overflow even for the largest int at a high dpi.
  const std::int64_t product = static_cast<std::int64_t>(logical) * dpi;
  const std::int64_t half = kBaseDpi / 2;
  // Rounds halves away from zero: 101 logical pixels at 144 dpi is 151.5 and gives 152, while -101
  // gives -152.
  return static_cast<int>(product >= 0 ? (product + half) / kBaseDpi : (product - half) / kBaseDpi);
}

}  // namespace

PixelRect fit_within(PixelRect window, PixelRect area) noexcept {
  // A dimension larger than the area is cut down to the area's size, which keeps the clamp range
  // below valid: 1600 x 1200 in a 1920 x 1040 area becomes 1600 x 1040 with top at the area's top.
  const int width = std::min(window.right - window.left, area.right - area.left);
  const int height = std::min(window.bottom - window.top, area.bottom - area.top);
  const int left = std::clamp(window.left, area.left, area.right - width);
  const int top = std::clamp(window.top, area.top, area.bottom - height);
  return {left, top, left + width, top + height};
}

PixelSize scale_for_dpi(PixelSize logical, unsigned dpi) noexcept {
  if (dpi == 0) dpi = kBaseDpi;
  return {scale(logical.width, dpi), scale(logical.height, dpi)};
}

}  // namespace nimbra
