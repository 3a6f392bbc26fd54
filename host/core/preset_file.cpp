/*
 * Checks a WeatherPreset against fixed ranges and a one-line UTF-8 name, renders it as the
 * simulator's weather preset XML, recognizes files it rendered, and derives a file name from the
 * preset name. preset_problem returns the first problem as a sentence for the pilot;
 * weather_preset_xml checks nothing and expects a preset that passed it. Rendering goes through
 * XmlOut, which appends indented elements to one string with every number written by decimal, so
 * the same preset gives the same bytes. The fixed header and footer around that output are what
 * is_nimbra_preset_xml looks for.
 */
#include "core/preset_file.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace nimbra {
namespace {

// Bounds are inclusive; what and unit only build the message outside returns.
struct Range {
  std::string_view what;
  std::string_view unit;
  double low;
  double high;
};

// The documented ranges where the simulator's documentation gives one (pressure,
// precipitation, snow, the 0..1 factors); elsewhere what the earth's weather can be.
constexpr Range kPressure{"the sea-level pressure", "Pa", 50'000, 130'000};
constexpr Range kTemperature{"the sea-level temperature", "K", 173.15, 373.15};
constexpr Range kAngle{"the wind direction", "degrees", 0, 360};
constexpr Range kWindSpeed{"the wind speed", "kt", 0, 400};
constexpr Range kGustSpeed{"the gust speed", "kt", 0, 400};
constexpr Range kGustInterval{"the gust interval", "s", 1, 3600};
constexpr Range kGustDuration{"the gust duration", "s", 0.1, 3600};
constexpr Range kAerosol{"the aerosol density", "", 0, 10};
constexpr Range kPrecipitation{"the precipitation", "mm/h", 0, 100};
constexpr Range kSnow{"the snow cover", "m", 0, 4};
constexpr Range kThunderstorm{"the thunderstorm intensity", "", 0, 1};
constexpr Range kCloudBase{"a cloud base", "m", -500, 40'000};
constexpr Range kCloudTop{"a cloud top", "m", -500, 40'000};
constexpr Range kCoverage{"a cloud coverage", "", 0, 1};
constexpr Range kDensity{"a cloud density", "", 0, 1};
constexpr Range kScattering{"a cloud scattering", "", 0, 1};

// Three decimals and "." whatever the locale: to_chars ignores it. A negative zero
// would read "-0.000".
std::string decimal(double value) {
  if (value == 0) value = 0;
  std::array<char, 64> buffer{};
  // Fixed format with precision 3: 101325 gives "101325.000" and 0.12345 gives "0.123". Within the
  // checked ranges the text stays far under 64 characters; a value too wide for the buffer gives
  // "0.000".
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, 3);
  if (error != std::errc{}) return "0.000";
  return std::string(buffer.data(), end);
}

std::optional<std::string> outside(const Range& range, double value) {
  if (value >= range.low && value <= range.high) return std::nullopt;  // also refuses NaN
  std::string text(range.what);
  // A pressure of 140000 yields "the sea-level pressure must be from 50000.000 to 130000.000 Pa";
  // a unitless range ends at the number.
  text.append(" must be from ").append(decimal(range.low)).append(" to ").append(decimal(range.high));
  if (!range.unit.empty()) text.append(" ").append(range.unit);
  return text;
}

// Valid UTF-8 without control characters (C0, DEL, C1) or the Unicode line and
// paragraph separators: one line of text that XML 1.0 can hold.
bool is_one_line_of_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The lead byte gives the sequence length and its payload bits; bytes 80 to BF and F8 to FF
    // cannot lead and refuse the text.
    if (byte < 0x80) {
      length = 1;
      code = byte;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      code = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      code = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      code = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation adds six bits: "é" as C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      code = (code << 6) | (next & 0x3F);
    }
    constexpr std::array<std::uint32_t, 5> kShortest{0, 0, 0x80, 0x800, 0x10000};  // by length
    // C0 80, for instance, decodes to 0, under the two-byte minimum of 0x80.
    if (code < kShortest[length]) return false;  // an overlong form
    // Above the Unicode range (F4 90 and up, or lead bytes F5 to F7) or a UTF-16 surrogate half.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    // Tab, line feed and carriage return fall under 0x20 too, which keeps the name on one line.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x2028 || code == 0x2029) return false;
    if (code == 0xFFFE || code == 0xFFFF) return false;  // not characters in XML
    i += length;
  }
  return true;
}

// Escapes all five XML special characters, so the name goes into element text verbatim and cannot
// end or start markup.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// The file's fixed frame. A file that begins and ends with these is one nimbra wrote:
// the simulator indents and orders its own files otherwise.
constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SimBase.Document Type=\"WeatherPreset\" version=\"1,3\">\n"
    "    <Descr>AceXML Document</Descr>\n"
    "    <WeatherPreset.Preset>\n"
    "        <Name>";
// The header ends inside <Name>, so the writer follows it with the escaped name and </Name>; the
// footer closes the two elements the header leaves open.
constexpr std::string_view kFooter =
    "    </WeatherPreset.Preset>\n"
    "</SimBase.Document>\n";

// Four spaces per depth. value writes an empty element with Value and Unit attributes: value(3,
// "X", 1.5, "m") appends 12 spaces and <X Value="1.500" Unit="m"></X>.
class XmlOut {
 public:
  void value(int depth, std::string_view element, double number, std::string_view unit) {
    indent(depth);
    text_.append("<").append(element).append(" Value=\"").append(decimal(number)).append("\" Unit=\"");
    text_.append(unit).append("\"></").append(element).append(">\n");
  }
  void open(int depth, std::string_view element) {
    indent(depth);
    text_.append("<").append(element).append(">\n");
  }
  void close(int depth, std::string_view element) {
    indent(depth);
    text_.append("</").append(element).append(">\n");
  }
  void raw(std::string_view text) { text_ += text; }
  std::string take() { return std::move(text_); }

 private:
  void indent(int depth) { text_.append(static_cast<std::size_t>(depth) * 4, ' '); }
  std::string text_;
};

// An unused layer: off (coverage 0), as the simulator writes the layers its panel leaves empty.
constexpr PresetCloudLayer kUnusedLayer{0, 1000, 0, 0, 0};

// Depth 2 puts the layer inside WeatherPreset.Preset, which the header opens at depth 1; the child
// order is fixed.
void cloud_layer(XmlOut& xml, const PresetCloudLayer& layer) {
  xml.open(2, "CloudLayer");
  xml.value(3, "CloudLayerDensity", layer.density, "(0 - 1)");
  xml.value(3, "CloudLayerScattering", layer.scattering, "(0 - 1)");
  xml.value(3, "CloudLayerAltitudeBot", layer.base_m, "m");
  xml.value(3, "CloudLayerAltitudeTop", layer.top_m, "m");
  xml.value(3, "CloudLayerCoverage", layer.coverage, "(0 - 1)");
  xml.close(2, "CloudLayer");
}

constexpr std::array<std::string_view, 22> kDeviceNames{
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Whole-stem comparison with the stem's letters raised to capitals: "com1" matches COM1, while
// "com10" and "console" match nothing.
bool is_device_name(std::string_view stem) {
  return std::any_of(kDeviceNames.begin(), kDeviceNames.end(), [&](std::string_view device) {
    return std::equal(stem.begin(), stem.end(), device.begin(), device.end(),
                      [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
  });
}

}  // namespace

// Checks run in a fixed order and the first failure is the only reason returned: name, layer
// count, the nine scalar values, then gust and clouds. The name's bound is in UTF-8 bytes, not
// characters.
std::optional<std::string> preset_problem(const WeatherPreset& preset) {
  if (preset.name.empty()) return "the preset needs a name";
  if (preset.name.size() > kMaxPresetNameBytes) {
    return "the preset name is longer than " + std::to_string(kMaxPresetNameBytes) + " bytes";
  }
  if (!is_one_line_of_text(preset.name)) return "the preset name must be one line of text";
  if (preset.clouds.size() > kPresetCloudLayers) {
    return "a preset has at most " + std::to_string(kPresetCloudLayers) + " cloud layers";
  }
  // Without a gust its speed counts as 0, which is inside the range, so an absent gust passes.
  const std::array<std::pair<const Range*, double>, 9> values{{
      {&kPressure, preset.msl_pressure_pa},
      {&kTemperature, preset.msl_temperature_k},
      {&kAngle, preset.wind.angle_deg},
      {&kWindSpeed, preset.wind.speed_kt},
      {&kAerosol, preset.aerosol_density},
      {&kPrecipitation, preset.precipitation_mm_h},
      {&kSnow, preset.snow_cover_m},
      {&kThunderstorm, preset.thunderstorm_intensity},
      {&kGustSpeed, preset.wind.gust ? preset.wind.gust->speed_kt : 0},
  }};
  for (const auto& [range, value] : values) {
    if (auto problem = outside(*range, value)) return problem;
  }
  if (const auto& gust = preset.wind.gust) {
    if (auto problem = outside(kGustInterval, gust->interval_s)) return problem;
    if (auto problem = outside(kGustDuration, gust->duration_s)) return problem;
    if (gust->duration_s > gust->interval_s) return std::string("a gust may not last longer than its interval");
  }
  for (const PresetCloudLayer& layer : preset.clouds) {
    for (const auto& [range, value] : std::array<std::pair<const Range*, double>, 5>{{{&kCloudBase, layer.base_m},
                                                                                       {&kCloudTop, layer.top_m},
                                                                                       {&kCoverage, layer.coverage},
                                                                                       {&kDensity, layer.density},
                                                                                       {&kScattering, layer.scattering}}}) {
      if (auto problem = outside(*range, value)) return problem;
    }
    if (layer.top_m < layer.base_m) return std::string("a cloud top may not be below its base");
  }
  return std::nullopt;
}

std::string weather_preset_xml(const WeatherPreset& preset) {
  XmlOut xml;
  xml.raw(kHeader);
  xml.raw(escaped(preset.name) + "</Name>\n");
  xml.raw("        <IsAltitudeAMGL>True</IsAltitudeAMGL>\n");
  // Always writes kPresetCloudLayers layers, padding with kUnusedLayer: a preset with two layers
  // gets the rest written as off.
  for (std::size_t i = 0; i < kPresetCloudLayers; ++i) {
    cloud_layer(xml, i < preset.clouds.size() ? preset.clouds[i] : kUnusedLayer);
  }
  xml.open(2, "WindLayer");
  xml.value(3, "WindLayerAltitude", 0, "m");
  xml.value(3, "WindLayerAngle", preset.wind.angle_deg, "degrees");
  xml.value(3, "WindLayerSpeed", preset.wind.speed_kt, "knts");
  if (const auto& gust = preset.wind.gust) {
    xml.open(3, "GustWave");
    xml.value(4, "GustWaveInterval", gust->interval_s, "sec");
    xml.value(4, "GustWaveDuration", gust->duration_s, "sec");
    xml.value(4, "GustWaveSpeed", gust->speed_kt, "knts");
    // The gust blows from the wind's own direction; the preset has no angle of its own for it.
    xml.value(4, "GustAngle", preset.wind.angle_deg, "degrees");
    xml.close(3, "GustWave");
  }
  xml.close(2, "WindLayer");
  // These unit texts are the file's own and differ from the units in outside's messages.
  xml.value(2, "MSLPressure", preset.msl_pressure_pa, "pa");
  xml.value(2, "MSLTemperature", preset.msl_temperature_k, "k");
  xml.value(2, "AerosolDensity", preset.aerosol_density, "m");
  xml.value(2, "Precipitations", preset.precipitation_mm_h, "mm/h");
  xml.value(2, "SnowCover", preset.snow_cover_m, "m");
  xml.value(2, "ThunderstormIntensity", preset.thunderstorm_intensity, "(0 - 1)");
  xml.raw(kFooter);
  return xml.take();
}

bool is_nimbra_preset_xml(std::string_view text) noexcept {
  // Only the frame is compared; whatever lies between is not looked at.
  return text.starts_with(kHeader) && text.ends_with(kFooter);
}

std::string preset_file_name(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    // The cap counts kept characters and is checked before each one, so blanks trimmed afterwards
    // can leave the stem shorter than kMaxPresetFileStem.
    if (stem.size() == kMaxPresetFileStem) break;
    // ASCII letters and digits only: every byte of a non-ASCII character is dropped, so "Ä" leaves
    // nothing.
    const bool letter_or_digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (letter_or_digit || c == '-') {
      stem += c;
    } else if (c == ' ' && !stem.empty() && stem.back() != ' ') {
      stem += ' ';  // runs of anything else become nothing; blanks one blank
    }
  }
  // Windows drops trailing blanks from file names; no name starts with one either.
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // A name with nothing kept, such as "!!!", falls back to "nimbra"; "  Stormy  day / #2!" becomes
  // "Stormy day 2".
  if (stem.empty()) stem = "nimbra";
  // A stem that is a device name gets a prefix: "con" becomes "nimbra con.WPR".
  if (is_device_name(stem)) stem = "nimbra " + stem;
  return stem + ".WPR";
}

}  // namespace nimbra
