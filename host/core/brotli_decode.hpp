// Brotli (RFC 7932) decompression of an embedded asset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/result.hpp"

namespace nimbra {

// The stream must be complete, end exactly at the end of `compressed` and decode to
// exactly `expected_size` bytes; anything else is an error, never a partial result.
Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t expected_size);

}  // namespace nimbra
