/*
 * Tests how simulator preset folders are found. vdf_library_paths reads library paths out of a
 * library list file, and steam_libraries and proton_preset_folders walk each library's app
 * prefixes under a home folder. windows_preset_folders checks the app-data layouts, and
 * find_preset_folders reads the real environment. Every tree is built in a ScratchFolder, so only
 * folders made there can be found. Results are PresetFolder entries (simulator name and folder) in
 * library order, plus an unread list of library files that could not be read.
 */
#include "core/preset_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "preset_test_files.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::write_text;

// Reduces the results to simulator names, so a whole list, order included, compares in one
// assertion.
std::vector<std::string> simulators(const std::vector<PresetFolder>& folders) {
  std::vector<std::string> names;
  for (const PresetFolder& folder : folders) names.push_back(folder.simulator);
  return names;
}

// Escapes backslash and quote the way the parser unescapes them, so Windows paths survive being
// written into test files.
std::string vdf_quoted(const fs::path& path) {
  std::string text;
  for (const char c : path.string()) {
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text;
}

TEST(PresetFolders, LibraryFoldersVdfPaths) {
  const std::string vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/pilot/.local/share/Steam"
		"label"		""
		"apps"
		{
			"1250410"		"123"
		}
	}
	// a comment "path" "/not/this"
	"1"
	{
		"PATH"		"D:\\Steam Library \"2\""
		"contentid"		"path"
	}
})";
  // Expected: a key matches whatever its case (PATH), a "path" that is a value (after contentid)
  // is not a key, a comment line yields nothing, and escaped backslashes and quotes come back
  // plain.
  EXPECT_EQ(vdf_library_paths(vdf),
            (std::vector<std::string>{"/home/pilot/.local/share/Steam", "D:\\Steam Library \"2\""}));
  // A key without a value, or followed by a brace, gives nothing; an unterminated value runs to
  // the end of the text.
  EXPECT_TRUE(vdf_library_paths("").empty());
  EXPECT_TRUE(vdf_library_paths("\"path\"").empty());
  EXPECT_TRUE(vdf_library_paths("\"path\" {").empty());
  EXPECT_EQ(vdf_library_paths("\"path\" \"unterminated"), std::vector<std::string>{"unterminated"});
  // A NUL or control character would cut the path short, or name nothing real: dropped.
  for (const std::string& bad : {std::string("/lib\0/x", 7), std::string("/lib\n"), std::string("/lib\x7f"),
                                std::string("/lib\\n")}) {
    SCOPED_TRACE(bad);
    // The last bad path holds a backslash-n escape, which must be refused like a real line break.
    EXPECT_TRUE(vdf_library_paths("\"path\" \"" + bad + "\"").empty());
  }
}

// The simulator's folder inside the Proton prefix of `app` in `library`.
fs::path proton_folder(const fs::path& library, std::string_view app, std::string_view simulator) {
  return library / "steamapps" / "compatdata" / std::string(app) / "pfx" / "drive_c" / "users" / "steamuser" /
         "AppData" / "Roaming" / std::string(simulator);
}

TEST(PresetFolders, ProtonPrefixesInEverySteamLibrary) {
  ScratchFolder scratch;
  const fs::path home = scratch.path() / "home";
  const fs::path steam = home / ".local" / "share" / "Steam";
  const fs::path second = scratch.path() / "games" / "SteamLibrary";
  const fs::path flatpak = home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam";
  const fs::path flatpak_library = scratch.path() / "flatpak games";
  // 2020 in the native Steam's own library, 2024 in its second one; a Flatpak Steam
  // with a library of its own holding 2020 again, and a prefix of 2024 that has
  // never run the simulator (no folder of it): that one is not a place to save.
  for (const fs::path& library : {steam, second, flatpak, flatpak_library}) fs::create_directories(library / "steamapps");
  // The third entry is a relative path, which must be ignored.
  write_text(steam / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + vdf_quoted(steam) + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                 vdf_quoted(second) + "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"relative/lib\"\n\t}\n}\n");
  write_text(flatpak / "steamapps" / "libraryfolders.vdf",
             "\"libraryfolders\" { \"0\" { \"path\" \"" + vdf_quoted(flatpak_library) + "\" } }");
  fs::create_directories(proton_folder(steam, kMsfs2020SteamApp, "Microsoft Flight Simulator"));
  fs::create_directories(proton_folder(second, kMsfs2024SteamApp, "Microsoft Flight Simulator 2024"));
  fs::create_directories(proton_folder(flatpak_library, kMsfs2020SteamApp, "Microsoft Flight Simulator"));
  // Only the parent of the simulator folder is made in this 2024 prefix, so it must not appear in
  // the results.
  fs::create_directories(proton_folder(flatpak, kMsfs2024SteamApp, "Microsoft Flight Simulator 2024").parent_path());
#ifndef _WIN32
  // ~/.steam/steam is a link to the same Steam: its libraries count once.
  fs::create_directories(home / ".steam");
  fs::create_directory_symlink(steam, home / ".steam" / "steam");
#endif

  // Four libraries: the native Steam folder, its second library, the Steam folder under .var and
  // its library; neither the relative entry nor the link adds one.
  EXPECT_EQ(steam_libraries(home).libraries.size(), 4u);
  const auto search = proton_preset_folders(home);
  EXPECT_TRUE(search.unread.empty());
  const auto& folders = search.folders;
  // The native Steam's libraries come first in listed order, then the other Steam's library, and
  // the empty 2024 prefix is absent.
  ASSERT_EQ(simulators(folders),
            (std::vector<std::string>{"MSFS 2020 (Steam)", "MSFS 2024 (Steam)", "MSFS 2020 (Steam)"}));
  // Canonical paths match whether the Steam folder was reached directly or through the link.
  EXPECT_EQ(fs::canonical(folders[0].simulator_folder),
            fs::canonical(proton_folder(steam, kMsfs2020SteamApp, "Microsoft Flight Simulator")));
  EXPECT_EQ(folders[1].simulator_folder, proton_folder(second, kMsfs2024SteamApp, "Microsoft Flight Simulator 2024"));
  EXPECT_EQ(folders[2].simulator_folder,
            proton_folder(flatpak_library, kMsfs2020SteamApp, "Microsoft Flight Simulator"));
  // presets() is the simulator folder plus Weather/Presets.
  EXPECT_EQ(folders[1].presets(), folders[1].simulator_folder / "Weather" / "Presets");
}

#ifndef _WIN32
// What may sit at a libraryfolders.vdf: each is named, skipped, and nothing waits on it;
// the Steam folder itself is still searched.
TEST(PresetFolders, AnOddSteamFileIsNamedAndSkipped) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  } cases[] = {
      {"a link to a file that cannot be read", [](const fs::path& vdf) { fs::create_symlink("/proc/self/mem", vdf); },
       "input/output error"},
      {"a FIFO", [](const fs::path& vdf) { ASSERT_EQ(::mkfifo(vdf.c_str(), 0644), 0); }, "not a plain file"},
      {"a folder", [](const fs::path& vdf) { fs::create_directory(vdf); }, "not a plain file"},
      {"over 1 MiB", [](const fs::path& vdf) { write_text(vdf, std::string(1024 * 1024 + 1, ' ')); },
       "at most 1 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh home for each case, with only the simulator folder in the main Steam's own library.
    ScratchFolder scratch;
    const fs::path steam = scratch.path() / ".local" / "share" / "Steam";
    fs::create_directories(proton_folder(steam, kMsfs2020SteamApp, "Microsoft Flight Simulator"));
    const fs::path vdf = steam / "steamapps" / "libraryfolders.vdf";
    c.make(vdf);
    const auto search = proton_preset_folders(scratch.path());
    // The Steam folder itself still counts as a library even though its list could not be read.
    EXPECT_EQ(simulators(search.folders), std::vector<std::string>{"MSFS 2020 (Steam)"});
    ASSERT_EQ(search.unread.size(), 1u);
    EXPECT_EQ(search.unread[0].file, vdf);
    EXPECT_NE(search.unread[0].reason.find(c.reason), std::string::npos) << search.unread[0].reason;
  }
}

// A file listing thousands of libraries costs no more than one listing a few: past the
// first 16 paths of a file, none is looked at.
TEST(PresetFolders, OnlyTheFirstLibrariesOfAFileCount) {
  ScratchFolder scratch;
  const fs::path steam = scratch.path() / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps");
  const auto library = [&](int n) { return scratch.path() / ("lib" + std::to_string(n)); };
  std::string vdf = "\"libraryfolders\" {";
  for (int n = 0; n < 20; ++n) {
    fs::create_directories(library(n) / "steamapps");
    vdf += " \"" + std::to_string(n) + "\" { \"path\" \"" + library(n).string() + "\" }";
  }
  write_text(steam / "steamapps" / "libraryfolders.vdf", vdf + " }");
  const auto found = steam_libraries(scratch.path()).libraries;
  // Libraries 16 to 19 exist on disk but are never reached, so the last one found is lib15.
  ASSERT_EQ(found.size(), 17u);  // the Steam folder and the first 16
  EXPECT_EQ(found.back(), library(15));
}
#endif

TEST(PresetFolders, NoSteamNoFolders) {
  ScratchFolder scratch;
  // A home without Steam, an empty path and a relative path each give an empty list rather than an
  // error.
  EXPECT_TRUE(proton_preset_folders(scratch.path()).folders.empty());
  EXPECT_TRUE(proton_preset_folders(fs::path()).folders.empty());
  EXPECT_TRUE(proton_preset_folders("relative/home").folders.empty());
}

void make_windows_layouts(const fs::path& roaming, const fs::path& local) {
  // Both Windows layouts, plus two decoys beside them.
  fs::create_directories(local / "Packages" / "Microsoft.FlightSimulator_8wekyb3d8bbwe" / "LocalState");
  fs::create_directories(roaming / "Microsoft Flight Simulator 2024");
  // The 2024 Store package without its LocalState, and a stray folder: neither counts.
  fs::create_directories(local / "Packages" / "Microsoft.Limitless_8wekyb3d8bbwe");
  fs::create_directories(roaming / "Microsoft Flight Simulator X");
}

TEST(PresetFolders, WindowsStoreAndSteamFoldersThatExist) {
  ScratchFolder scratch;
  const fs::path roaming = scratch.path() / "Roaming";
  const fs::path local = scratch.path() / "Local";
  make_windows_layouts(roaming, local);
  const auto folders = windows_preset_folders(roaming, local);
  // The package's LocalState comes first, then the roaming 2024 folder.
  ASSERT_EQ(simulators(folders), (std::vector<std::string>{"MSFS 2020 (Microsoft Store)", "MSFS 2024 (Steam)"}));
  EXPECT_EQ(folders[0].presets(),
            local / "Packages" / "Microsoft.FlightSimulator_8wekyb3d8bbwe" / "LocalState" / "Weather" / "Presets");
  EXPECT_EQ(folders[1].presets(), roaming / "Microsoft Flight Simulator 2024" / "Weather" / "Presets");
  // An empty roaming path and a relative local path give no folders.
  EXPECT_TRUE(windows_preset_folders(fs::path(), fs::path("relative")).empty());
}

#ifdef _WIN32
// Under Wine: the environment the real program reads, pointed at throwaway folders.
TEST(PresetFolders, FoundFromAppDataAndLocalAppData) {
  ScratchFolder scratch;
  const fs::path roaming = scratch.path() / "Roaming";
  const fs::path local = scratch.path() / "Local";
  make_windows_layouts(roaming, local);
  // A roaming 2020 folder, which is expected back as the 2020 Steam entry between the other two.
  fs::create_directories(roaming / "Microsoft Flight Simulator");
  const std::wstring saved_roaming = _wgetenv(L"APPDATA") ? _wgetenv(L"APPDATA") : L"";
  const std::wstring saved_local = _wgetenv(L"LOCALAPPDATA") ? _wgetenv(L"LOCALAPPDATA") : L"";
  // The variables are overwritten only for the find call and restored before any assertion.
  _wputenv_s(L"APPDATA", roaming.c_str());
  _wputenv_s(L"LOCALAPPDATA", local.c_str());
  const auto folders = find_preset_folders().folders;
  _wputenv_s(L"APPDATA", saved_roaming.c_str());
  _wputenv_s(L"LOCALAPPDATA", saved_local.c_str());
  EXPECT_EQ(simulators(folders), (std::vector<std::string>{"MSFS 2020 (Microsoft Store)", "MSFS 2020 (Steam)",
                                                           "MSFS 2024 (Steam)"}));
}
#else
TEST(PresetFolders, FoundFromHome) {
  ScratchFolder scratch;
  // Only a 2024 prefix in the main Steam folder; no library file is written.
  fs::create_directories(proton_folder(scratch.path() / ".local" / "share" / "Steam", kMsfs2024SteamApp,
                                       "Microsoft Flight Simulator 2024"));
  const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
  // HOME points at the scratch folder only for the find call and is restored before the check.
  setenv("HOME", scratch.path().c_str(), 1);
  const auto folders = find_preset_folders().folders;
  setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(simulators(folders), std::vector<std::string>{"MSFS 2024 (Steam)"});
}
#endif

}  // namespace
}  // namespace nimbra
