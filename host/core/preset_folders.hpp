// Where the simulators look for user weather presets, found from the environment and
// the files on this machine only: on Windows the four folders of the two simulators
// from the Microsoft Store and Steam; on Linux the same Steam folders inside the
// Proton prefixes of every Steam library.
#pragma once

#include <cstdint>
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

// The first `most` "path" values of a Steam libraryfolders.vdf, as written (escapes
// undone); a value with a NUL or another control character is no path and left out.
std::vector<std::string> vdf_library_paths(std::string_view vdf, std::size_t most = SIZE_MAX);

// A file the search needed and could not read: it was skipped, and the pilot is told.
struct UnreadFile {
  std::filesystem::path file;
  std::string reason;  // plain words: "input/output error", "it is not a plain file", ...
};

// Every Steam library under `home`: the Steam folders of a native and a Flatpak Steam
// and the libraries their libraryfolders.vdf lists (the first few of each), each once.
struct SteamLibraries {
  std::vector<std::filesystem::path> libraries;
  std::vector<UnreadFile> unread;
};
SteamLibraries steam_libraries(const std::filesystem::path& home);

struct PresetFolderSearch {
  std::vector<PresetFolder> folders;
  std::vector<UnreadFile> unread;  // what was skipped on the way
};

// The Steam folders of both simulators inside the Proton prefixes of every library.
PresetFolderSearch proton_preset_folders(const std::filesystem::path& home);

// This machine's folders: from %APPDATA% and %LOCALAPPDATA% on Windows, from $HOME elsewhere.
PresetFolderSearch find_preset_folders();

}  // namespace nimbra
