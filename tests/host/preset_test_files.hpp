// Shared by the preset tests: a throwaway folder, reading files back, and the schema
// check that every preset a test writes must pass.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/preset_store.hpp"
#include "test_files.hpp"

namespace nimbra::testing {

// A folder of its own for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("nimbra-preset-test-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// xmllint (Debian's libxml2-utils) checks a written preset against the schema of the
// documented elements. Windows has no xmllint: there the tests compare the bytes with
// the expected files, which this check covers on Linux.
inline void expect_valid_preset(const std::filesystem::path& file) {
#ifdef _WIN32
  (void)file;
#else
  const std::string command = "xmllint --noout --schema '" + source_path("tests/host/presets/weather_preset.xsd").string() +
                              "' '" + file.string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << file;
#endif
}

}  // namespace nimbra::testing
