/*
 * Tests the preset model on its own: weather_preset_xml output against stored files and the
 * schema, preset_problem's range and name rules, preset_file_name's cleaning of names, number
 * output under a comma-decimal locale, and is_nimbra_preset_xml's recognition of this program's
 * files. sample_preset and calm_preset are the fixtures. Each range case edits a fresh sample, so
 * each refusal comes from one change only.
 */
#include "core/preset_file.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "preset_test_files.hpp"
#include "test_files.hpp"

namespace nimbra {
namespace {

using testing::expect_valid_preset;
using testing::read_source_file;
using testing::ScratchFolder;
using testing::write_text;

// The sample report of the first screen (LHBP 111200Z 27015G28KT 9999 -SHRA FEW015CB
// SCT025 BKN040 18/14 Q1008, elevation 495 ft) as the page sends it.
WeatherPreset sample_preset() {
  // Must stay equal to the arguments the command test sends, since both are compared with the same
  // sample.WPR; cloud layers are positional: base and top in metres, then coverage, density and
  // scattering.
  return {
      .name = "nimbra LHBP 111200Z",
      .wind = {.angle_deg = 270, .speed_kt = 15, .gust = PresetGust{.speed_kt = 28, .interval_s = 20, .duration_s = 3}},
      .msl_pressure_pa = 100800,
      .msl_temperature_k = 292.130694,
      .aerosol_density = 1,
      .precipitation_mm_h = 0.5,
      .snow_cover_m = 0,
      .thunderstorm_intensity = 0,
      .clouds = {{457.2, 5943.6, 0.2, 0.2, 0.2}, {762, 1219.2, 0.4, 0.4, 0.4}, {1219.2, 2438.4, 0.75, 0.8, 0.75}},
  };
}

// Calm, no cloud, a name full of markup, values with more than three decimals.
WeatherPreset calm_preset() {
  // Covers escaping of <, &, quotes and non-ASCII letters, an absent gust, an empty cloud list,
  // and values written past three decimals.
  return {
      .name = "nimbra <b>&amp;</b> \"Zoë\" 'Łódź'",
      .wind = {.angle_deg = 0, .speed_kt = 0, .gust = std::nullopt},
      .msl_pressure_pa = 101325,
      .msl_temperature_k = 288.15,
      .aerosol_density = 4.61052631,
      .precipitation_mm_h = 0,
      .snow_cover_m = 0.05,
      .thunderstorm_intensity = 0.5,
      .clouds = {},
  };
}

TEST(WeatherPreset, XmlEqualsTheExpectedFileAndPassesTheSchema) {
  const struct {
    const char* file;
    WeatherPreset preset;
  } cases[] = {{"sample.WPR", sample_preset()}, {"calm.WPR", calm_preset()}};
  ScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The fixture must pass first, so a failure below points at the XML and not at the data.
    ASSERT_EQ(preset_problem(c.preset), std::nullopt);
    const std::string xml = weather_preset_xml(c.preset);
    // Byte for byte: any change to formatting, spacing or escaping shows here.
    EXPECT_EQ(xml, read_source_file(std::string("tests/host/presets/") + c.file));
    EXPECT_TRUE(is_nimbra_preset_xml(xml));
    // The schema check reads a file, so the XML goes to the scratch folder first.
    write_text(folder.path() / c.file, xml);
    expect_valid_preset(folder.path() / c.file);
  }
}

// change makes one edit to a fresh sample; reason is a substring expected in the refusal.
struct RangeCase {
  const char* what;
  std::function<void(WeatherPreset&)> change;
  const char* reason;  // part of the refusal
};

TEST(WeatherPreset, ValuesOutsideTheirRangeAreRefused) {
  // NaN must fail as well, since every ordered comparison with NaN is false.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<RangeCase> cases{
      {"pressure low", [](WeatherPreset& p) { p.msl_pressure_pa = 49999; }, "sea-level pressure"},
      {"pressure high", [](WeatherPreset& p) { p.msl_pressure_pa = 130001; }, "sea-level pressure"},
      {"pressure NaN", [&](WeatherPreset& p) { p.msl_pressure_pa = nan; }, "sea-level pressure"},
      {"temperature infinite", [&](WeatherPreset& p) { p.msl_temperature_k = inf; }, "sea-level temperature"},
      {"temperature in Celsius", [](WeatherPreset& p) { p.msl_temperature_k = 18; }, "sea-level temperature"},
      {"angle", [](WeatherPreset& p) { p.wind.angle_deg = 361; }, "wind direction"},
      {"negative angle", [](WeatherPreset& p) { p.wind.angle_deg = -1; }, "wind direction"},
      {"speed", [](WeatherPreset& p) { p.wind.speed_kt = -1; }, "wind speed"},
      {"gust speed", [](WeatherPreset& p) { p.wind.gust->speed_kt = 401; }, "gust speed"},
      {"gust interval", [](WeatherPreset& p) { p.wind.gust->interval_s = 0; }, "gust interval"},
      {"gust longer than its interval", [](WeatherPreset& p) { p.wind.gust->duration_s = 30; }, "longer than"},
      {"aerosol", [](WeatherPreset& p) { p.aerosol_density = -0.1; }, "aerosol"},
      {"precipitation", [](WeatherPreset& p) { p.precipitation_mm_h = 100.5; }, "precipitation"},
      {"snow in centimetres", [](WeatherPreset& p) { p.snow_cover_m = 15; }, "snow"},
      {"lightning in percent", [](WeatherPreset& p) { p.thunderstorm_intensity = 50; }, "thunderstorm"},
      {"coverage in percent", [](WeatherPreset& p) { p.clouds[0].coverage = 20; }, "coverage"},
      {"density of 5", [](WeatherPreset& p) { p.clouds[2].density = 4; }, "density"},
      {"scattering", [](WeatherPreset& p) { p.clouds[1].scattering = 1.5; }, "scattering"},
      {"base in feet", [](WeatherPreset& p) { p.clouds[0].base_m = 99900; }, "cloud base"},
      {"top below base", [](WeatherPreset& p) { p.clouds[1].top_m = 100; }, "below its base"},
      {"four layers", [](WeatherPreset& p) { p.clouds.push_back(p.clouds[0]); }, "at most 3"},
      {"no name", [](WeatherPreset& p) { p.name.clear(); }, "name"},
      {"long name", [](WeatherPreset& p) { p.name = std::string(129, 'n'); }, "longer than 128"},
      {"line break", [](WeatherPreset& p) { p.name = "nimbra\nEGLL"; }, "one line"},
      {"NUL", [](WeatherPreset& p) { p.name = std::string("nimbra\0x", 8); }, "one line"},
      {"C1 control", [](WeatherPreset& p) { p.name = "nimbra \xC2\x85"; }, "one line"},
      {"line separator", [](WeatherPreset& p) { p.name = "nimbra \xE2\x80\xA8"; }, "one line"},
      {"broken UTF-8", [](WeatherPreset& p) { p.name = "nimbra \xC3"; }, "one line"},
      {"overlong UTF-8", [](WeatherPreset& p) { p.name = "nimbra \xC0\xAF"; }, "one line"},
      {"surrogate", [](WeatherPreset& p) { p.name = "nimbra \xED\xA0\x80"; }, "one line"},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The sample always has a gust, so the gust-> cases dereference a value that is there; the
    // gust duration case sets 30 against the sample's interval of 20.
    WeatherPreset preset = sample_preset();
    c.change(preset);
    const auto problem = preset_problem(preset);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
  }
}

// The ends are inclusive: 50000 Pa, 360 degrees, 4 m of snow, 100 mm/h, intensity 1 and a
// 128-character name all pass. The layer at -30 m has a top equal to its base, so the "below its
// base" check is strict.
TEST(WeatherPreset, RangeEndsAreAccepted) {
  WeatherPreset preset = sample_preset();
  preset.msl_pressure_pa = 50000;
  preset.wind.angle_deg = 360;
  preset.snow_cover_m = 4;
  preset.precipitation_mm_h = 100;
  preset.thunderstorm_intensity = 1;
  preset.clouds[0] = {-30, -30, 1, 1, 0};  // a fog bank touching the ground, as hand-made presets have
  preset.name = std::string(128, 'n');
  EXPECT_EQ(preset_problem(preset), std::nullopt);
}

// Only ASCII letters, digits, spaces and dashes are kept, blank runs shrink to one, ends are
// trimmed, and an empty result or a bare device name gets the nimbra prefix. The cut is at 64: 63
// x's plus " y" cut to 64 ends in a space that is trimmed, leaving 63.
TEST(WeatherPreset, FileNamesKeepLettersDigitsSpacesAndDashes) {
  const struct {
    std::string name;
    std::string file;
  } cases[] = {
      {"nimbra KDEN 171253Z", "nimbra KDEN 171253Z.WPR"},
      {"nimbra LHBP 111200Z", "nimbra LHBP 111200Z.WPR"},
      {"../../etc/passwd", "etcpasswd.WPR"},
      {"..\\..\\Windows\\win.ini", "Windowswinini.WPR"},
      {"C:\\Users\\x", "CUsersx.WPR"},
      {"..", "nimbra.WPR"},
      {"", "nimbra.WPR"},
      {"nimbra\tEG\nLL\x01 x", "nimbraEGLL x.WPR"},
      {"  two   blanks  ", "two blanks.WPR"},
      {"Zoë Łódź", "Zo d.WPR"},
      {"CON", "nimbra CON.WPR"},
      {"lpt1", "nimbra lpt1.WPR"},
      {"CON x", "CON x.WPR"},
      {"a-b_c.d", "a-bcd.WPR"},
      {std::string(10000, 'x'), std::string(64, 'x') + ".WPR"},
      {std::string(63, 'x') + " y", std::string(63, 'x') + ".WPR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(preset_file_name(c.name), c.file);
  }
}

// A comma for the decimal point, as German writes numbers, in both C and C++ locales.
struct CommaDecimals : std::numpunct<char> {
  // The dot thousands separator with groups of three means output that followed this locale would
  // write 100800 as 100.800,000.
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// The C library's German locale, made in a folder of its own when the machine has none.
bool set_german_c_locale(const std::filesystem::path& scratch) {
#ifdef _WIN32
  (void)scratch;
  return std::setlocale(LC_ALL, "German_Germany.1252") != nullptr || std::setlocale(LC_ALL, "de-DE") != nullptr;
#else
  // When the system has no German locale, localedef builds one into the scratch folder and LOCPATH
  // points setlocale there only for that call. The function returns whether a German C locale was
  // set.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return true;
  const std::string command = "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  setenv("LOCPATH", scratch.string().c_str(), 1);
  const bool set = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  unsetenv("LOCPATH");
  return set;
#endif
}

TEST(WeatherPreset, DecimalPointUnderAGermanLocale) {
  ScratchFolder folder;
  // Reference output taken under the default locales before anything changes.
  const std::string expected = weather_preset_xml(sample_preset());
  // The old global C++ locale is kept for restoring; the new locale owns the facet.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const bool c_locale = set_german_c_locale(folder.path());
  // These probes show that both locales took effect, apart from the code under test.
  char c_decimal[32];
  std::snprintf(c_decimal, sizeof c_decimal, "%.1f", 1.5);
  std::ostringstream cpp_decimal;
  cpp_decimal << 1.5;
  const std::string xml = weather_preset_xml(sample_preset());
  // Both locales are restored before any check, so a failure below cannot leave the rest of the
  // run with comma decimals.
  std::setlocale(LC_ALL, "C");
  std::locale::global(before);

  EXPECT_EQ(cpp_decimal.str(), "1,5");  // the locale is really in force
  // Without a German C locale the C side is untested, so this counts as a failure rather than a
  // silent pass.
  if (c_locale) EXPECT_STREQ(c_decimal, "1,5");
  else ADD_FAILURE() << "no German C locale could be set or made";
  EXPECT_EQ(xml, expected);
  EXPECT_NE(xml.find("Value=\"100800.000\""), std::string::npos);
}

TEST(WeatherPreset, OnlyItsOwnFilesCountAsNimbras) {
  const std::string own = weather_preset_xml(sample_preset());
  // Shaped like a simulator-saved preset with the same name; a matching name alone must not make
  // it one of ours.
  const std::string simulator_saved =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SimBase.Document Type=\"WeatherPreset\" version=\"1,4\">\n"
      "\t<WeatherPreset.Preset>\n\t\t<Name>nimbra LHBP 111200Z</Name>\n\t</WeatherPreset.Preset>\n</SimBase.Document>\n";
  EXPECT_TRUE(is_nimbra_preset_xml(own));
  EXPECT_FALSE(is_nimbra_preset_xml(simulator_saved));
  // Half a file must not count, nor must one with a byte-order mark in front.
  EXPECT_FALSE(is_nimbra_preset_xml(own.substr(0, own.size() / 2)));  // cut short
  EXPECT_FALSE(is_nimbra_preset_xml(""));
  EXPECT_FALSE(is_nimbra_preset_xml("\xEF\xBB\xBF" + own));  // someone's editor added a BOM
}

}  // namespace
}  // namespace nimbra
