/*
 * Checks the preset writer in scratch folders. save_preset_to_folders sends one WeatherPreset to
 * several labelled simulator folders and reports each one as saved or failed. write_preset_file
 * does the single write, which must never replace a file nimbra did not write, follow a link,
 * block on a special file, or leave a '.nimbra-' temporary behind. preset_named builds a small
 * fixed preset whose name and pressure each test varies. files_in and temporaries_in list a folder
 * so a test can assert exactly what is left after a save. The POSIX-only tests race a second
 * writer, hit a file-size limit and plant FIFOs and links.
 */
#include "core/preset_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "preset_test_files.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::expect_valid_preset;
using testing::read_file;
using testing::ScratchFolder;
using testing::write_text;

// Every field except the name and the pressure is fixed, so two presets with the same name differ
// only in pressure. The second save in the first test is told from the first by the text
// Value="99900.000" in the file.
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

// Lists only the bare names directly inside folder, without recursion, so comparing the result
// with a one-element vector proves nothing else is there. directory_iterator throws
// filesystem_error if folder cannot be opened.
std::vector<fs::path> files_in(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
  return files;
}

// Saving twice under one name must overwrite in place: one saved entry each time, the second
// pressure in the file, and no other file beside it. Only the simulator folder itself exists
// beforehand, so the save makes Weather/Presets beneath it.
TEST(PresetStore, SavingTheSameReportAgainLeavesOnePresetWithTheNewValues) {
  ScratchFolder home;
  const fs::path simulator = home.path() / "Microsoft Flight Simulator";
  fs::create_directories(simulator);
  // The label is not interpreted; it is only echoed back in the report entries, as the check on
  // simulator below shows.
  const std::vector<PresetFolder> folders{{"MSFS 2020 (Steam)", simulator}};

  const auto first = save_preset_to_folders(preset_named("nimbra EGLL 171250Z"), folders);
  // Same name, new pressure: a save that skipped an existing file would fail the 99900 check
  // below.
  const auto second = save_preset_to_folders(preset_named("nimbra EGLL 171250Z", 99900), folders);

  ASSERT_EQ(first.saved.size(), 1u);
  ASSERT_EQ(second.saved.size(), 1u);
  EXPECT_TRUE(second.failed.empty());
  // The expected path is the preset name unchanged, plus the upper-case .WPR extension, under
  // Weather/Presets.
  const fs::path file = simulator / "Weather" / "Presets" / "nimbra EGLL 171250Z.WPR";
  EXPECT_EQ(second.saved[0].file, file);
  EXPECT_EQ(second.saved[0].simulator, "MSFS 2020 (Steam)");
  EXPECT_EQ(files_in(file.parent_path()), std::vector<fs::path>{file.filename()});  // no temporary left
  EXPECT_NE(read_file(file).find("Value=\"99900.000\""), std::string::npos);
  // Beyond the one value, the whole file must also pass the shared preset check.
  expect_valid_preset(file);
}

// A file at the preset's path that nimbra did not write is refused even though it is a document of
// the same WeatherPreset type. The folder is reported as failed, the bytes stay identical and no
// temporary is left beside it.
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
  // The reason is matched by substring, so the wording around this phrase may change but the
  // phrase itself must stay.
  EXPECT_NE(report.failed[0].reason.find("nimbra did not write it"), std::string::npos) << report.failed[0].reason;
  EXPECT_EQ(read_file(file), pilots);
  EXPECT_EQ(files_in(presets), std::vector<fs::path>{file.filename()});
}

// Picks the names that start with '.nimbra-' (rfind at position 0 is a prefix test), which is how
// these tests recognise the writer's temporaries. It sees only the top level because it rests on
// files_in.
std::vector<fs::path> temporaries_in(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const fs::path& file : files_in(folder)) {
    if (file.string().rfind(".nimbra-", 0) == 0) found.push_back(file);
  }
  return found;
}

// A link at the preset's name is refused, even to one of nimbra's own presets, and
// never read through. On Windows the link is a reparse point; Wine makes one where its
// version can (else the test says it is skipped).
TEST(PresetStore, ALinkInThePresetsPlaceIsNotFollowed) {
  ScratchFolder home;
  const fs::path target = home.path() / "elsewhere.WPR";
  write_text(target, weather_preset_xml(preset_named("nimbra EGLL 171250Z")));  // even one of ours
  const fs::path presets = home.path() / "sim" / "Weather" / "Presets";
  fs::create_directories(presets);
  std::error_code error;
  // The error_code overload reports failure instead of throwing, so a system that cannot make
  // links skips the test rather than failing it.
  fs::create_symlink(target, presets / "nimbra EGLL 171250Z.WPR", error);
  if (error) GTEST_SKIP() << "this system cannot make a file link here: " << error.message();

  // write_preset_file is called directly, bypassing the folder handling, and its Result carries
  // the refusal text checked below.
  const auto written = write_preset_file(presets / "nimbra EGLL 171250Z.WPR",
                                         weather_preset_xml(preset_named("nimbra EGLL 171250Z", 99000)));

  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("nimbra did not write it"), std::string::npos) << written.error();
  EXPECT_TRUE(fs::is_symlink(presets / "nimbra EGLL 171250Z.WPR"));
  // The target still lacks the new pressure, so nothing was written through the link.
  EXPECT_EQ(read_file(target).find("99000"), std::string::npos);
  EXPECT_TRUE(temporaries_in(presets).empty());
}

#ifndef _WIN32
// What else may sit at the preset's name: each is left as it is and nothing waits on it
// (a FIFO opened for reading would block until a writer came).
TEST(PresetStore, OddThingsAtThePresetsNameAreLeftAloneWithoutBlocking) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
  } cases[] = {
      {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
      {"a folder", [](const fs::path& file) { fs::create_directory(file); }},
      {"a link to a file that cannot be read", [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); }},
      {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
      {"a dangling link", [](const fs::path& file) { fs::create_symlink(file.parent_path() / "gone", file); }},
      {"a preset of nimbra's grown past 64 KiB",
       [](const fs::path& file) {
         // The padding adds 64 KiB of spaces to a real nimbra preset, so even a file nimbra did
         // write is refused once it has grown past that size.
         write_text(file, weather_preset_xml(preset_named("nimbra EGLL 171250Z")) + std::string(64 * 1024, ' '));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder home;
    const fs::path file = home.path() / "nimbra EGLL 171250Z.WPR";
    c.make(file);
    // symlink_status does not follow links, so it records the link, FIFO or folder itself.
    // Comparing it after the write shows the thing was not replaced.
    const auto before = fs::symlink_status(file).type();

    const auto written = write_preset_file(file, weather_preset_xml(preset_named("nimbra EGLL 171250Z")));

    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("nimbra did not write it"), std::string::npos) << written.error();
    EXPECT_EQ(fs::symlink_status(file).type(), before);
    // Only the original name remains, so a refused write must also have removed its temporary.
    EXPECT_EQ(files_in(home.path()), std::vector<fs::path>{file.filename()});
  }
}

// The pilot's file appearing while nimbra saves: whenever the pilot's program made it
// (created new, as the simulator does), nimbra's rename must not have replaced it.
TEST(PresetStore, AFileMadeWhileSavingIsNeverReplaced) {
  ScratchFolder home;
  const fs::path file = home.path() / "nimbra EGLL 171250Z.WPR";
  const std::string xml = weather_preset_xml(preset_named("nimbra EGLL 171250Z"));
  const std::string pilots = "the pilot's own preset";
  int made_by_pilot = 0;
  // There are 300 rounds, and the pilot's start is delayed by round % 40 * 50 spins, from 0 to
  // 1950. This sweeps the pilot's create across different moments of the save; for example, round
  // 41 waits 50 spins.
  for (int round = 0; round < 300; ++round) {
    // remove returns false for a missing file rather than throwing, so each round starts with
    // nothing at the name.
    fs::remove(file);
    std::atomic<bool> go{false};
    bool pilot_made_it = false;
    std::thread pilot([&] {
      // The thread busy-waits on the atomic so that it starts as close as possible to the save
      // call below.
      while (!go) {
      }
      // The signal fence is only a compiler barrier, so each turn costs time without synchronising
      // with the saving thread.
      for (int spin = 0; spin < round % 40 * 50; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
      // O_CREAT | O_EXCL fails if anything already exists at the name, so the pilot only ever
      // creates a new file. If nimbra's file got there first, the pilot gives up and the round
      // expects nimbra's XML.
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) return;
      pilot_made_it = true;
      EXPECT_EQ(::write(fd, pilots.data(), pilots.size()), static_cast<ssize_t>(pilots.size()));
      ::close(fd);
    });
    go = true;
    const auto written = write_preset_file(file, xml);
    pilot.join();
    // Once the pilot created the file, its bytes must survive whatever nimbra did. A save that
    // then reports failure must say the file was left as it is.
    if (pilot_made_it) {
      ++made_by_pilot;
      ASSERT_EQ(read_file(file), pilots) << "round " << round;
      if (!written) {
        EXPECT_NE(written.error().find("left as it is"), std::string::npos) << written.error();
      }
    } else {
      ASSERT_TRUE(written) << written.error();
      ASSERT_EQ(read_file(file), xml);
    }
    // This is checked every round, so a temporary left by any interleaving fails with its round
    // number.
    ASSERT_TRUE(temporaries_in(home.path()).empty()) << "round " << round;
  }
  // This guards against a run in which the pilot always lost, which would have tested only the
  // plain save.
  EXPECT_GT(made_by_pilot, 0);
}

// A full disk (a file-size limit stands in for it: writes past it fail as on a full
// disk): the save fails with words that say so, and no temporary file stays behind.
TEST(PresetStore, AFullDiskLeavesNoTemporaryFileAndSaysSo) {
  ScratchFolder home;
  const fs::path file = home.path() / "nimbra EGLL 171250Z.WPR";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ would otherwise end the process when a write passes the limit. Ignoring it turns the
  // overrun into a failed write.
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, to 512 bytes; the saved hard limit lets the restore below
  // raise it again.
  small.rlim_cur = 512;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Both writes must fail with the same message; the second starts from an equally empty folder
  // because the first left nothing.
  const auto first = write_preset_file(file, weather_preset_xml(preset_named("nimbra EGLL 171250Z")));
  const auto second = write_preset_file(file, weather_preset_xml(preset_named("nimbra EGLL 171250Z")));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);

  for (const auto* written : {&first, &second}) {
    ASSERT_FALSE(*written);
    // The message must name the folder through path_text and say the disk is full.
    EXPECT_NE(written->error().find("cannot write a file in " + path_text(home.path()) + ": the disk is full"),
              std::string::npos)
        << written->error();
  }
  // The folder is empty, so neither a preset nor a temporary remains from either attempt.
  EXPECT_TRUE(files_in(home.path()).empty());
}
#endif

// A regular file named Weather inside blocked stops the folders from being made there. A is
// reported as failed while B still saves, so one folder's failure does not stop the rest.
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

// The given simulator folder does not exist, and the save fails for it instead of creating it. The
// subfolders beneath an existing simulator folder are still made, as in the first test.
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
