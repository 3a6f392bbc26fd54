/*
 * Drives the save_weather_preset command through handle_command_message, with a message built from
 * the page's preset arguments and a CommandServices that may supply the folder search and a save
 * dialog. The send helper checks that the command answers exactly once and returns that reply. On
 * success the reply text is JSON with saved, failed and unread lists and a cancelled flag. Tests
 * cover injected folders, folders found from environment variables, unreadable files, argument
 * checks and the dialog used when no folder exists.
 */
#include "core/preset_command.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/commands.hpp"
#include "preset_test_files.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::expect_valid_preset;
using testing::read_file;
using testing::ScratchFolder;

// The sample report's preset as the page sends it.
json sample_args() {
  // These values are the ones sample.WPR holds, so changing any number here breaks the byte
  // comparisons with that file.
  return json::parse(R"({
    "name": "nimbra LHBP 111200Z",
    "wind": {"angleDeg": 270, "speedKt": 15, "gust": {"speedKt": 28, "intervalS": 20, "durationS": 3}},
    "mslPressurePa": 100800, "mslTemperatureK": 292.130694, "aerosolDensity": 1,
    "precipitationMmH": 0.5, "snowCoverM": 0, "thunderstormIntensity": 0,
    "clouds": [{"baseM": 457.2, "topM": 5943.6, "coverage": 0.2, "density": 0.2, "scattering": 0.2},
               {"baseM": 762, "topM": 1219.2, "coverage": 0.4, "density": 0.4, "scattering": 0.4},
               {"baseM": 1219.2, "topM": 2438.4, "coverage": 0.75, "density": 0.8, "scattering": 0.75}]
  })");
}

// Wraps the arguments in the envelope handle_command_message parses: a cmd name and an args
// object.
std::string message(const json& args) { return json{{"cmd", "save_weather_preset"}, {"args", args}}.dump(); }

// Counts reply callbacks, so a reply that is lost or given twice fails the test; the "no reply"
// default also makes a lost reply show in the caller's assertions.
CommandReply send(const json& args, const CommandServices& services) {
  int replies = 0;
  CommandReply got{false, "no reply"};
  handle_command_message(message(args), services, [&](CommandReply reply) {
    ++replies;
    got = std::move(reply);
  });
  EXPECT_EQ(replies, 1);
  return got;
}

CommandServices with_folders(std::vector<PresetFolder> folders) {
  CommandServices services;
  // The lambda holds its own copy of the vector, so the services outlive the argument; every
  // member after the folders is left empty.
  services.preset_folders = [folders] { return PresetFolderSearch{folders, {}}; };
  return services;
}

TEST(PresetCommand, WritesTheSamplePresetIntoEveryFolderAndSaysWhere) {
  ScratchFolder scratch;
  const fs::path steam = scratch.path() / "Microsoft Flight Simulator";
  const fs::path store = scratch.path() / "LocalState";
  fs::create_directories(steam);
  fs::create_directories(store);
  // Two injected folders; the saved list keeps the order given, which is why index 1 carries the
  // second folder's name.
  const auto reply =
      send(sample_args(), with_folders({{"MSFS 2020 (Steam)", steam}, {"MSFS 2024 (Microsoft Store)", store}}));
  ASSERT_TRUE(reply.ok) << reply.text;
  const json value = json::parse(reply.text);
  EXPECT_EQ(value["cancelled"], false);
  EXPECT_TRUE(value["failed"].empty());
  ASSERT_EQ(value["saved"].size(), 2u);
  EXPECT_EQ(value["saved"][1]["simulator"], "MSFS 2024 (Microsoft Store)");
  // Only the simulator folder exists beforehand, so the command must create Weather/Presets
  // itself; the file name is the preset name plus .WPR.
  const fs::path file = steam / "Weather" / "Presets" / "nimbra LHBP 111200Z.WPR";
  EXPECT_EQ(value["saved"][0]["file"], path_text(file));
  // A byte comparison with the stored sample, then a schema check of the written file.
  EXPECT_EQ(read_file(file), testing::read_source_file("tests/host/presets/sample.WPR"));
  expect_valid_preset(file);
}

// Points the environment the discovery reads at `home` (Linux: HOME with a Steam under it;
// Windows: APPDATA and LOCALAPPDATA inside it) while it lives.
class DiscoveryEnvironment {
 public:
  // Each old value is saved before it is overwritten. An unset variable is saved as an empty
  // string, so the destructor later sets it to empty rather than removing it.
  explicit DiscoveryEnvironment(const fs::path& home) {
#ifdef _WIN32
    for (const wchar_t* name : {L"APPDATA", L"LOCALAPPDATA"}) {
      const wchar_t* value = _wgetenv(name);
      saved_.emplace_back(name, value ? value : L"");
    }
    _wputenv_s(L"APPDATA", (home / "Roaming").c_str());
    _wputenv_s(L"LOCALAPPDATA", (home / "Local").c_str());
#else
    const char* value = std::getenv("HOME");
    saved_ = value ? value : "";
    setenv("HOME", home.c_str(), 1);
#endif
  }
  // Puts the saved values back, so later tests see the same variables they started with.
  ~DiscoveryEnvironment() {
#ifdef _WIN32
    for (const auto& [name, value] : saved_) _wputenv_s(name.c_str(), value.c_str());
#else
    setenv("HOME", saved_.c_str(), 1);
#endif
  }
  DiscoveryEnvironment(const DiscoveryEnvironment&) = delete;
  DiscoveryEnvironment& operator=(const DiscoveryEnvironment&) = delete;

 private:
#ifdef _WIN32
  // Name and old value of each overwritten variable, in the order they were set.
  std::vector<std::pair<std::wstring, std::wstring>> saved_;
#else
  std::string saved_;
#endif
};

// The simulators' folders of this platform under `home`: on Windows the Store and the
// Steam layouts, on Linux two Steam libraries' Proton prefixes.
std::vector<fs::path> make_simulator_folders(const fs::path& home) {
#ifdef _WIN32
  // On Windows only the paths are given; the caller creates the folders.
  return {home / "Local" / "Packages" / "Microsoft.FlightSimulator_8wekyb3d8bbwe" / "LocalState",
          home / "Roaming" / "Microsoft Flight Simulator 2024"};
#else
  // On Linux the main Steam folder gets a library file listing home/games as a second library, so
  // each simulator is found through a different library.
  const fs::path steam = home / ".local" / "share" / "Steam";
  const fs::path library = home / "games";
  fs::create_directories(library / "steamapps");
  testing::write_text(steam / "steamapps" / "libraryfolders.vdf",
                      "\"libraryfolders\" { \"1\" { \"path\" \"" + library.string() + "\" } }");
  // The roaming folder inside one app's prefix of a given library.
  const auto roaming = [](const fs::path& root, std::string_view app) {
    return root / "steamapps" / "compatdata" / std::string(app) / "pfx" / "drive_c" / "users" / "steamuser" /
           "AppData" / "Roaming";
  };
  return {roaming(steam, kMsfs2020SteamApp) / "Microsoft Flight Simulator",
          roaming(library, kMsfs2024SteamApp) / "Microsoft Flight Simulator 2024"};
#endif
}

TEST(PresetCommand, TheSampleLandsInTheFoldersThisMachinesEnvironmentLeadsTo) {
  ScratchFolder home;
  const std::vector<fs::path> simulators = make_simulator_folders(home.path());
  for (const fs::path& folder : simulators) fs::create_directories(folder);
  // Made after the folders exist and alive through the send; its destructor restores the variables
  // when the test ends.
  const DiscoveryEnvironment environment(home.path());

  // Default services give no folder list, so the folders come from the environment set above.
  const auto reply = send(sample_args(), CommandServices{});
  ASSERT_TRUE(reply.ok) << reply.text;
  const json value = json::parse(reply.text);
  EXPECT_TRUE(value["failed"].empty()) << reply.text;
  // Exactly as many as were made, so nothing from the machine's real home may be counted.
  ASSERT_EQ(value["saved"].size(), simulators.size()) << reply.text;
  for (const fs::path& folder : simulators) {
    const fs::path file = folder / "Weather" / "Presets" / "nimbra LHBP 111200Z.WPR";
    SCOPED_TRACE(path_text(file));
    EXPECT_EQ(read_file(file), testing::read_source_file("tests/host/presets/sample.WPR"));
    expect_valid_preset(file);
  }
}

#ifndef _WIN32
// A Steam file that cannot be read stops nothing: it is named, the folders found
// without it are saved, and each folder succeeds or fails on its own.
TEST(PresetCommand, AnUnreadableSteamFileIsNamedAndEachFolderStandsOnItsOwn) {
  ScratchFolder home;
  const std::vector<fs::path> simulators = make_simulator_folders(home.path());
  const fs::path steam = home.path() / ".local" / "share" / "Steam";
  const fs::path vdf = steam / "steamapps" / "libraryfolders.vdf";
  // Only the first simulator folder exists; the second library's folder is made later.
  fs::create_directories(simulators[0]);
  fs::remove(vdf);
  fs::create_symlink("/proc/self/mem", vdf);  // reads fail with an input/output error
  const DiscoveryEnvironment environment(home.path());

  // With the library file unreadable, only the main Steam folder is searched: one save, no
  // failure, and the file named in unread.
  auto reply = send(sample_args(), CommandServices{});
  ASSERT_TRUE(reply.ok) << reply.text;
  json value = json::parse(reply.text);
  EXPECT_EQ(value["saved"].size(), 1u) << reply.text;
  EXPECT_TRUE(value["failed"].empty()) << reply.text;
  // The expected entry is built as JSON text around path_text, so the scratch path must need no
  // escaping.
  EXPECT_EQ(value["unread"], json::parse(R"([{"file": ")" + path_text(vdf) + R"(", "reason": "input/output error"}])"));

  // A second folder (the library the file listed, found again) whose preset cannot be read.
  fs::remove(vdf);
  // A readable file again, listing the games library, so the second simulator folder is found.
  testing::write_text(vdf, "\"libraryfolders\" { \"1\" { \"path\" \"" + (home.path() / "games").string() + "\" } }");
  fs::create_directories(simulators[1] / "Weather" / "Presets");
  // The target preset file already exists and cannot be read, so that folder is expected to fail
  // while the other one still saves.
  fs::create_symlink("/proc/self/mem", simulators[1] / "Weather" / "Presets" / "nimbra LHBP 111200Z.WPR");
  reply = send(sample_args(), CommandServices{});
  ASSERT_TRUE(reply.ok) << reply.text;
  value = json::parse(reply.text);
  ASSERT_EQ(value["saved"].size(), 1u) << reply.text;
  EXPECT_EQ(value["saved"][0]["simulator"], "MSFS 2020 (Steam)");
  ASSERT_EQ(value["failed"].size(), 1u) << reply.text;
  EXPECT_EQ(value["failed"][0]["simulator"], "MSFS 2024 (Steam)");
  EXPECT_NE(value["failed"][0]["reason"].get<std::string>().find("nimbra did not write it"), std::string::npos);
  // unread belongs to each call; this time the library file read fine.
  EXPECT_TRUE(value["unread"].empty());
}
#endif

TEST(PresetCommand, RefusesValuesThatAreMissingOfTheWrongKindOrOutOfRange) {
  const struct {
    const char* what;
    json patch;          // a JSON merge patch on the sample
    const char* reason;  // part of the error
  } cases[] = {
      {"no name", {{"name", nullptr}}, "name"},
      {"name a number", {{"name", 7}}, "name"},
      {"pressure missing", {{"mslPressurePa", nullptr}}, "mslPressurePa"},
      {"pressure as text", {{"mslPressurePa", "100800"}}, "mslPressurePa"},
      {"a boolean for a number", {{"snowCoverM", false}}, "snowCoverM"},
      {"pressure in hPa", {{"mslPressurePa", 1008}}, "sea-level pressure"},
      {"no wind", {{"wind", nullptr}}, "wind"},
      {"gust as a number", {{"wind", {{"gust", 28}}}}, "gust"},
      {"gust without timing", {{"wind", {{"gust", {{"intervalS", nullptr}}}}}}, "intervalS"},
      {"clouds an object", {{"clouds", json::object()}}, "clouds"},
      {"four layers", {{"clouds", json::array({sample_args()["clouds"][0], sample_args()["clouds"][0],
                                               sample_args()["clouds"][0], sample_args()["clouds"][0]})}},
       "at most 3"},
      {"layer not an object", {{"clouds", json::array({1})}}, "cloud layer"},
      {"coverage in percent", {{"clouds", json::array({{{"baseM", 0}, {"topM", 1}, {"coverage", 75},
                                                        {"density", 1}, {"scattering", 0}}})}},
       "coverage"},
      {"XML in the name", {{"name", "nimbra\n<x/>"}}, "one line"},
  };
  // A real folder is offered, so every refusal happens where the command could have written.
  ScratchFolder scratch;
  fs::create_directories(scratch.path() / "sim");
  // Each case starts from a fresh sample, so no patch carries into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json args = sample_args();
    // Merge-patch rules: a null removes the key and nested objects merge, so "gust without timing"
    // keeps the gust's other fields.
    args.merge_patch(c.patch);
    const auto reply = send(args, with_folders({{"MSFS 2020 (Steam)", scratch.path() / "sim"}}));
    EXPECT_FALSE(reply.ok);
    EXPECT_NE(reply.text.find(c.reason), std::string::npos) << reply.text;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "sim" / "Weather"));  // nothing written for any of them
}

TEST(PresetCommand, WithoutAFolderTheSaveDialogDecides) {
  ScratchFolder scratch;
  std::vector<std::string> proposed;
  std::optional<fs::path> choice;
  // No folders, so the command turns to choose_save_file, which records the proposed name and
  // answers with choice.
  CommandServices services = with_folders({});
  services.choose_save_file = [&](std::string file_name, FileChosen chosen) {
    proposed.push_back(file_name);
    chosen(choice);
  };

  // First call: choice is still empty, which is expected to read as a cancel, an ok reply that
  // writes nothing.
  const auto cancelled = send(sample_args(), services);
  ASSERT_TRUE(cancelled.ok) << cancelled.text;
  EXPECT_EQ(json::parse(cancelled.text), json::parse(R"({"saved":[],"failed":[],"unread":[],"cancelled":true})"));
  EXPECT_TRUE(fs::is_empty(scratch.path()));

  // Second call: a path with no extension; the reply and the file show .WPR appended.
  choice = scratch.path() / "my preset";
  const auto saved = send(sample_args(), services);
  ASSERT_TRUE(saved.ok) << saved.text;
  const json value = json::parse(saved.text);
  ASSERT_EQ(value["saved"].size(), 1u);
  // A save through the dialog has no simulator, so the name is empty.
  EXPECT_EQ(value["saved"][0]["simulator"], "");
  EXPECT_EQ(value["saved"][0]["file"], path_text(scratch.path() / "my preset.WPR"));
  expect_valid_preset(scratch.path() / "my preset.WPR");
  // Both calls propose the same name, taken from the preset name.
  EXPECT_EQ(proposed, (std::vector<std::string>{"nimbra LHBP 111200Z.WPR", "nimbra LHBP 111200Z.WPR"}));
}

TEST(PresetCommand, WithoutAFolderOrADialogItSaysSo) {
  // No folders and no choose_save_file: an error reply, not a cancel.
  const auto reply = send(sample_args(), with_folders({}));
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.text.find("no simulator preset folder"), std::string::npos) << reply.text;
}

TEST(PresetCommand, ADialogThatNeverAnswersStillSettlesThePage) {
  CommandServices services = with_folders({});
  // The callback is dropped unanswered, yet send still gets its single reply, an error naming the
  // drop, so the page is not left waiting.
  services.choose_save_file = [](std::string, FileChosen) {};  // drops its callback
  const auto reply = send(sample_args(), services);
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.text.find("dropped"), std::string::npos) << reply.text;
}

}  // namespace
}  // namespace nimbra
