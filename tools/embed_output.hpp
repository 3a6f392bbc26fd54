// Shared by the embedding tools: reading inputs and writing C++ byte arrays.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra::tools {

// Whole file as bytes; throws std::runtime_error naming the file.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// `constexpr std::uint8_t name[] = {...};`
void write_byte_array(std::ostream& out, std::string_view name, std::span<const std::uint8_t> bytes);

// Leaves an identical file untouched so that its dependants are not rebuilt.
void write_file_if_changed(const std::filesystem::path& path, const std::string& content);

// Runs a tool's body; any exception becomes "<tool>: <what>" on stderr and exit code 1.
int run_tool(std::string_view tool, const std::function<void()>& body);

}  // namespace nimbra::tools
