/*
 * Finds the first asset whose path equals the given one by a linear scan, or null when none does.
 */
#include "core/assets.hpp"

#include <algorithm>

namespace nimbra {

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) noexcept {
  const auto found = std::find_if(assets.begin(), assets.end(), [&](const Asset& a) { return a.path == path; });
  return found == assets.end() ? nullptr : &*found;
}

}  // namespace nimbra
