// A simulator weather preset (.WPR): the record the page sends, the ranges every value
// must keep, and the file the simulator's weather panel reads. The page works the
// values out from the cards; the host only checks them and writes them down.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct PresetGust {
  double speed_kt;        // the gust speed itself, not the excess over the wind
  double interval_s;      // from one gust to the next
  double duration_s;      // how long each gust blows
};

struct PresetWind {
  double angle_deg;       // where the wind comes from
  double speed_kt;
  std::optional<PresetGust> gust;
};

struct PresetCloudLayer {
  double base_m;          // above ground
  double top_m;
  double coverage;        // 0..1 of the sky; 0 turns the layer off
  double density;         // 0..1
  double scattering;      // 0..1
};

// The simulator's panel has three cloud layers; a preset names at most that many, and
// the file always carries three.
inline constexpr std::size_t kPresetCloudLayers = 3;
inline constexpr std::size_t kMaxPresetNameBytes = 128;

struct WeatherPreset {
  std::string name;       // what the panel's preset list shows
  PresetWind wind;        // one surface layer
  double msl_pressure_pa;
  double msl_temperature_k;
  double aerosol_density; // haze factor: 1 on a clear day
  double precipitation_mm_h;
  double snow_cover_m;
  double thunderstorm_intensity;  // 0..1
  std::vector<PresetCloudLayer> clouds;  // lowest first, at most kPresetCloudLayers
};

// Why the preset cannot be written (a value outside its range, a name that is not one
// line of text), or nothing when every value is within its range.
std::optional<std::string> preset_problem(const WeatherPreset& preset);

// The preset as the simulator's XML: version "1,3" with Descr, values as attributes
// with three decimals and "." whatever the locale, explicit closing tags, the name
// escaped, three cloud layers (the unused ones with coverage 0). `preset` must have
// passed preset_problem.
std::string weather_preset_xml(const WeatherPreset& preset);

// Whether `text` is a file this XML writer wrote (so nimbra may replace it).
bool is_nimbra_preset_xml(std::string_view text) noexcept;

// The file name for a preset name: ASCII letters, digits, single spaces and dashes of
// the name, at most kMaxPresetFileStem of them, then ".WPR". Never empty, never a
// name Windows keeps for a device, never leading outside the folder.
inline constexpr std::size_t kMaxPresetFileStem = 64;
std::string preset_file_name(std::string_view name);

}  // namespace nimbra
