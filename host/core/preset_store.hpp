// Writing a preset file: whole or not at all, and never over a file nimbra did not write.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/preset_folders.hpp"
#include "core/result.hpp"
#include "core/preset_file.hpp"

namespace nimbra {

// Writes `xml` to `file`: into a temporary file in the same folder first, then renamed
// over `file`, so the simulator never sees half a preset. An existing `file` is replaced
// only when nimbra wrote it (is_nimbra_preset_xml); anything else there is kept and
// the write refused. The folder must exist.
Result<std::filesystem::path> write_preset_file(const std::filesystem::path& file, std::string_view xml);

struct PresetSaved {
  std::string simulator;  // empty for a file the pilot chose
  std::filesystem::path file;
};
struct PresetNotSaved {
  std::string simulator;
  std::string reason;
};
struct PresetSaveReport {
  std::vector<PresetSaved> saved;
  std::vector<PresetNotSaved> failed;
};

// Saves `preset` (which passed preset_problem) under its file name into every folder,
// creating Weather/Presets inside a simulator's folder when missing.
PresetSaveReport save_preset_to_folders(const WeatherPreset& preset, const std::vector<PresetFolder>& folders);

// A path as UTF-8 text, on every platform.
std::string path_text(const std::filesystem::path& path);

// The pilot's chosen file with the extension the simulator reads: ".WPR" added unless
// the name already ends in it (in any case).
std::filesystem::path with_preset_extension(std::filesystem::path file);

}  // namespace nimbra
