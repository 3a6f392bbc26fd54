// nimbra-broken-page.exe: the program with a page that cannot be decompressed (its
// Brotli stream cut short), linked in place of the generated asset table, so that the
// scenario tests see what such a page is answered with.
#include <array>

#include "core/embedded.hpp"

namespace nimbra::embedded {
namespace {

// The first bytes of a Brotli stream that promises more than it holds.
constexpr std::uint8_t kCutShort[] = {0x1b, 0xff, 0x0f, 0x00, 0x24};
constexpr std::array<Asset, 1> kAssets{{{"/index.html", kCutShort, 4096}}};

}  // namespace

std::span<const Asset> page_assets() { return kAssets; }

}  // namespace nimbra::embedded
