// Where the simulators look for user weather presets, found from the environment and
// the files on this machine only: on Windows the four folders of the two simulators
// from the Microsoft Store and Steam; on Linux the same Steam folders inside the
// Proton prefixes of every Steam library.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace nimbra {

struct PresetFolder {
  std::string simulator;                   // "MSFS 2020 (Steam)", as the pilot is told
  std::filesystem::path simulator_folder;  // the simulator's own data folder; it exists
  // Weather\Presets inside it, which saving creates when missing.
  std::filesystem::path presets() const { return simulator_folder / "Weather" / "Presets"; }
};

// Steam app ids of the two simulators.
inline constexpr std::string_view kMsfs2020SteamApp = "1250410";
inline constexpr std::string_view kMsfs2024SteamApp = "2537590";

// The folders of the simulators whose data folder exists under `roaming` (%APPDATA%)
// or `local` (%LOCALAPPDATA%). An empty or relative root is not looked in.
std::vector<PresetFolder> windows_preset_folders(const std::filesystem::path& roaming,
                                                 const std::filesystem::path& local);

// The "path" values of a Steam libraryfolders.vdf, as written (escapes undone).
std::vector<std::string> vdf_library_paths(std::string_view vdf);

// Every Steam library under `home`: the Steam folders of a native and a Flatpak Steam
// and the libraries their libraryfolders.vdf lists, each once.
std::vector<std::filesystem::path> steam_libraries(const std::filesystem::path& home);

// The Steam folders of both simulators inside the Proton prefixes of every library.
std::vector<PresetFolder> proton_preset_folders(const std::filesystem::path& home);

// This machine's folders: from %APPDATA% and %LOCALAPPDATA% on Windows, from $HOME elsewhere.
std::vector<PresetFolder> find_preset_folders();

}  // namespace nimbra
