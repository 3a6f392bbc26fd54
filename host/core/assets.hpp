// An embedded asset: a file of the page, Brotli-compressed at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace nimbra {

struct Asset {
  std::string_view path;  // begins with "/"
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // of the original file, checked after decompression
};

const Asset* find_asset(std::span<const Asset> assets, std::string_view path) noexcept;

}  // namespace nimbra
