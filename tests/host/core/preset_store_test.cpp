#include "core/preset_store.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preset_test_files.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::expect_valid_preset;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_text;

WeatherPreset preset_named(std::string name, double pressure_pa = 101325) {
  return {.name = std::move(name),
          .wind = {.angle_deg = 90, .speed_kt = 5, .gust = std::nullopt},
          .msl_pressure_pa = pressure_pa,
          .msl_temperature_k = 288.15,
          .aerosol_density = 1,
          .precipitation_mm_h = 0,
          .snow_cover_m = 0,
          .thunderstorm_intensity = 0,
          .clouds = {{300, 1000, 0.4, 0.4, 0.4}}};
}

std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  return files;
}

TEST(PresetStore, SavingTheSameReportAgainLeavesOnePresetWithTheNewValues) {
  ScratchFolder home;
  const fs::path simulator = home.path() / "Microsoft Flight Simulator";
  fs::create_directories(simulator);
  const std::vector<PresetFolder> folders{{"MSFS 2020 (Steam)", simulator}};

  const auto first = save_preset_to_folders(preset_named("nimbra EGLL 171250Z"), folders);
  const auto second = save_preset_to_folders(preset_named("nimbra EGLL 171250Z", 99900), folders);

  ASSERT_EQ(first.saved.size(), 1u);
  ASSERT_EQ(second.saved.size(), 1u);
  EXPECT_TRUE(second.failed.empty());
  const fs::path file = simulator / "Weather" / "Presets" / "nimbra EGLL 171250Z.WPR";
  EXPECT_EQ(second.saved[0].file, file);
  EXPECT_EQ(second.saved[0].simulator, "MSFS 2020 (Steam)");
  EXPECT_EQ(files_in(file.parent_path()), std::vector<fs::path>{file.filename()});  // no temporary left
  EXPECT_NE(read_file(file).find("Value=\"99900.000\""), std::string::npos);
  expect_valid_preset(file);
}

TEST(PresetStore, AFileNimbraDidNotWriteIsKept) {
  ScratchFolder home;
  const fs::path presets = home.path() / "sim" / "Weather" / "Presets";
  const fs::path file = presets / "nimbra EGLL 171250Z.WPR";
  const std::string pilots = "<?xml version=\"1.0\"?>\n<SimBase.Document Type=\"WeatherPreset\" version=\"1,4\">"
                             "<WeatherPreset.Preset><Name>my edit</Name></WeatherPreset.Preset></SimBase.Document>\n";
  write_text(file, pilots);

  const auto report =
      save_preset_to_folders(preset_named("nimbra EGLL 171250Z"), {{"MSFS 2024 (Steam)", home.path() / "sim"}});

  EXPECT_TRUE(report.saved.empty());
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].simulator, "MSFS 2024 (Steam)");
  EXPECT_NE(report.failed[0].reason.find("nimbra did not write it"), std::string::npos) << report.failed[0].reason;
  EXPECT_EQ(read_file(file), pilots);
  EXPECT_EQ(files_in(presets), std::vector<fs::path>{file.filename()});
}

#ifndef _WIN32
TEST(PresetStore, ALinkInThePresetsPlaceIsNotFollowed) {
  ScratchFolder home;
  const fs::path target = home.path() / "elsewhere.WPR";
  write_text(target, weather_preset_xml(preset_named("nimbra EGLL 171250Z")));  // even one of ours
  const fs::path presets = home.path() / "sim" / "Weather" / "Presets";
  fs::create_directories(presets);
  fs::create_symlink(target, presets / "nimbra EGLL 171250Z.WPR");

  const auto written = write_preset_file(presets / "nimbra EGLL 171250Z.WPR",
                                         weather_preset_xml(preset_named("nimbra EGLL 171250Z", 99000)));

  EXPECT_FALSE(written);
  EXPECT_TRUE(fs::is_symlink(presets / "nimbra EGLL 171250Z.WPR"));
  EXPECT_EQ(read_file(target).find("99000"), std::string::npos);
}

#endif

TEST(PresetStore, AFolderThatCannotBeMadeIsReportedAndTheOthersStillSaved) {
  ScratchFolder home;
  const fs::path blocked = home.path() / "blocked";
  const fs::path open = home.path() / "open";
  write_text(blocked / "Weather", "a file where the folder should be");
  fs::create_directories(open);
  const auto report = save_preset_to_folders(preset_named("nimbra X"), {{"A", blocked}, {"B", open}});
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].simulator, "A");
  EXPECT_NE(report.failed[0].reason.find("cannot make the folder"), std::string::npos) << report.failed[0].reason;
  ASSERT_EQ(report.saved.size(), 1u);
  EXPECT_EQ(report.saved[0].simulator, "B");
}

TEST(PresetStore, TheSimulatorsOwnFolderIsNeverCreated) {
  ScratchFolder home;
  const fs::path missing = home.path() / "Microsoft Flight Simulator 2024";
  const auto report = save_preset_to_folders(preset_named("nimbra X"), {{"MSFS 2024 (Steam)", missing}});
  EXPECT_TRUE(report.saved.empty());
  EXPECT_EQ(report.failed.size(), 1u);
  EXPECT_FALSE(fs::exists(missing));
}

TEST(PresetStore, AChosenFileGetsTheSimulatorsExtension) {
  const struct {
    const char* chosen;
    const char* file;
  } cases[] = {{"a", "a.WPR"}, {"a.WPR", "a.WPR"}, {"a.wpr", "a.wpr"}, {"a.xml", "a.xml.WPR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    EXPECT_EQ(with_preset_extension(fs::path("dir") / c.chosen), fs::path("dir") / c.file);
  }
}

}  // namespace
}  // namespace nimbra
