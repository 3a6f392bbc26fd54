// Reading files at test time, the project's own from the source tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace nimbra::testing {

inline std::filesystem::path source_path(const std::filesystem::path& relative) {
  return std::filesystem::path(NIMBRA_SOURCE_DIR) / relative;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_source_file(const std::filesystem::path& relative) { return read_file(source_path(relative)); }

}  // namespace nimbra::testing
