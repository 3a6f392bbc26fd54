/*
 * Turns the arguments of save_weather_preset into a checked WeatherPreset and saves it: into every
 * preset folder the search found or, when it found none, into one file the pilot chooses through
 * services.choose_save_file. read_weather_preset reads the name, the top-level numbers, the wind
 * with its optional gust and the cloud list, then leaves ranges and relations to preset_problem.
 * Each branch of save_weather_preset ends in a single reply, the chooser branch from within its
 * callback, and each successful reply is the JSON report built by report_json.
 */
#include "core/preset_command.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "core/preset_store.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

// A number member, or the reason there is none. Booleans are not numbers here.
Result<double> number(const json& object, const char* key, const std::string& where) {
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number()) {
    return Error{where + " needs the number " + std::string(key)};
  }
  // get<double> also converts an integer member, so 101325 and 101325.0 read alike.
  return member->get<double>();
}

// Reads each listed member into its field; the first missing one is the error.
template <std::size_t N>
std::optional<std::string> read_numbers(const json& object, const std::string& where,
                                        const std::array<std::pair<const char*, double*>, N>& fields) {
  // Fields are filled in list order; earlier ones keep their values when a later key is missing,
  // but the caller then drops the preset. Returns nullopt once every listed member is read.
  for (const auto& [key, field] : fields) {
    auto value = number(object, key, where);
    if (!value) return value.error();
    *field = value.value();
  }
  return std::nullopt;
}

json report_json(const PresetSaveReport& report, const std::vector<UnreadFile>& unread, bool cancelled) {
  json saved = json::array();
  for (const PresetSaved& entry : report.saved) {
    saved.push_back({{"simulator", entry.simulator}, {"file", path_text(entry.file)}});
  }
  json failed = json::array();
  for (const PresetNotSaved& entry : report.failed) {
    failed.push_back({{"simulator", entry.simulator}, {"reason", entry.reason}});
  }
  json skipped = json::array();
  for (const UnreadFile& entry : unread) skipped.push_back({{"file", path_text(entry.file)}, {"reason", entry.reason}});
  return {{"saved", std::move(saved)},
          {"failed", std::move(failed)},
          {"unread", std::move(skipped)},
          {"cancelled", cancelled}};
}

// No indentation and ensure_ascii off keep non-ASCII text as UTF-8; the replace handler writes
// U+FFFD for invalid UTF-8 in a path or reason where dump would otherwise throw.
CommandReply answer(const json& value) { return {true, value.dump(-1, ' ', false, json::error_handler_t::replace)}; }

}  // namespace

Result<WeatherPreset> read_weather_preset(const json& args) {
  // Value-initialized, so an absent or null gust leaves wind.gust empty.
  WeatherPreset preset{};
  const auto name = args.find("name");
  if (name == args.end() || !name->is_string()) return Error{"save_weather_preset needs the text argument name"};
  preset.name = name->get<std::string>();

  const std::string where = "save_weather_preset";
  if (auto missing = read_numbers<6>(args, where,
                                     {{{"mslPressurePa", &preset.msl_pressure_pa},
                                       {"mslTemperatureK", &preset.msl_temperature_k},
                                       {"aerosolDensity", &preset.aerosol_density},
                                       {"precipitationMmH", &preset.precipitation_mm_h},
                                       {"snowCoverM", &preset.snow_cover_m},
                                       {"thunderstormIntensity", &preset.thunderstorm_intensity}}})) {
    return Error{*missing};
  }

  const auto wind = args.find("wind");
  if (wind == args.end() || !wind->is_object()) return Error{"save_weather_preset needs the object wind"};
  // The place names the object in the reason: a wind without speedKt fails with "the wind needs
  // the number speedKt".
  if (auto missing = read_numbers<2>(*wind, "the wind",
                                     {{{"angleDeg", &preset.wind.angle_deg}, {"speedKt", &preset.wind.speed_kt}}})) {
    return Error{*missing};
  }
  const auto gust = wind->find("gust");
  if (gust != wind->end() && !gust->is_null()) {
    if (!gust->is_object()) return Error{"the wind's gust must be an object or null"};
    PresetGust values{};
    if (auto missing = read_numbers<3>(*gust, "the gust",
                                       {{{"speedKt", &values.speed_kt},
                                         {"intervalS", &values.interval_s},
                                         {"durationS", &values.duration_s}}})) {
      return Error{*missing};
    }
    preset.wind.gust = values;
  }

  const auto clouds = args.find("clouds");
  if (clouds == args.end() || !clouds->is_array()) return Error{"save_weather_preset needs the list clouds"};
  // Counted before any layer is read; preset_problem repeats the count check.
  if (clouds->size() > kPresetCloudLayers) {
    return Error{"a preset has at most " + std::to_string(kPresetCloudLayers) + " cloud layers"};
  }
  for (const json& layer : *clouds) {
    if (!layer.is_object()) return Error{"each cloud layer must be an object"};
    PresetCloudLayer values{};
    if (auto missing = read_numbers<5>(layer, "a cloud layer",
                                       {{{"baseM", &values.base_m},
                                         {"topM", &values.top_m},
                                         {"coverage", &values.coverage},
                                         {"density", &values.density},
                                         {"scattering", &values.scattering}}})) {
      return Error{*missing};
    }
    preset.clouds.push_back(values);
  }

  // Ranges, the name's form and the base/top and duration/interval relations are checked there,
  // not above.
  if (auto problem = preset_problem(preset)) return Error{*problem};
  return preset;
}

void save_weather_preset(const json& args, const CommandServices& services, const ReplyFn& reply) {
  auto read = read_weather_preset(args);
  if (!read) return reply({false, read.error()});
  WeatherPreset preset = std::move(read.value());

  // A services.preset_folders function replaces the search when one is given.
  PresetFolderSearch search = services.preset_folders ? services.preset_folders() : find_preset_folders();
  if (!search.folders.empty()) {
    return reply(answer(report_json(save_preset_to_folders(preset, search.folders), search.unread, false)));
  }

  // Without a chooser there is nowhere to write, and the unread list is dropped with the error.
  if (!services.choose_save_file) {
    return reply({false, "no simulator preset folder was found on this machine"});
  }
  const std::string file_name = preset_file_name(preset.name);
  // Everything the callback needs is captured by value (preset and unread moved in, reply copied),
  // so it relies on nothing from this frame, whenever it is called.
  services.choose_save_file(file_name, [preset = std::move(preset), unread = std::move(search.unread),
                                        reply](std::optional<std::filesystem::path> file) {
    // A cancelled dialog answers an empty report with "cancelled": true.
    if (!file) return reply(answer(report_json({}, unread, true)));
    PresetSaveReport report;
    auto written = write_preset_file(with_preset_extension(*file), weather_preset_xml(preset));
    // A file the pilot chose belongs to no simulator, so its entry has an empty simulator.
    if (written) report.saved.push_back({"", written.value()});
    else report.failed.push_back({"", written.error()});
    reply(answer(report_json(report, unread, false)));
  });
}

}  // namespace nimbra
