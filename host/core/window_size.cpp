#include "core/window_size.hpp"

#include <cstdint>

namespace nimbra {
namespace {

int scale(int logical, unsigned dpi) noexcept {
  const std::int64_t product = static_cast<std::int64_t>(logical) * dpi;
  const std::int64_t half = kBaseDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kBaseDpi : (product - half) / kBaseDpi);
}

}  // namespace

PixelSize scale_for_dpi(PixelSize logical, unsigned dpi) noexcept {
  if (dpi == 0) dpi = kBaseDpi;
  return {scale(logical.width, dpi), scale(logical.height, dpi)};
}

}  // namespace nimbra
