#include "core/preset_folders.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "core/plain_file.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;

struct Layout {
  std::string_view simulator;
  bool local;               // under %LOCALAPPDATA% (Store) or %APPDATA% (Steam)
  std::string_view folder;  // relative to that root
};

constexpr std::array<Layout, 4> kLayouts{{
    {"MSFS 2020 (Microsoft Store)", true, "Packages/Microsoft.FlightSimulator_8wekyb3d8bbwe/LocalState"},
    {"MSFS 2020 (Steam)", false, "Microsoft Flight Simulator"},
    {"MSFS 2024 (Microsoft Store)", true, "Packages/Microsoft.Limitless_8wekyb3d8bbwe/LocalState"},
    {"MSFS 2024 (Steam)", false, "Microsoft Flight Simulator 2024"},
}};

struct SteamApp {
  std::string_view id;
  std::string_view simulator;
  std::string_view folder;  // under the prefix's Roaming folder
};

constexpr std::array<SteamApp, 2> kSteamApps{{
    {kMsfs2020SteamApp, "MSFS 2020 (Steam)", "Microsoft Flight Simulator"},
    {kMsfs2024SteamApp, "MSFS 2024 (Steam)", "Microsoft Flight Simulator 2024"},
}};

// A libraryfolders.vdf is a few kilobytes (a line per installed app); a bigger file is
// not one. A machine has a handful of libraries: a file listing thousands would cost a
// file-system look at each on every Save, so only the first few of each file count.
constexpr std::size_t kMaxVdfBytes = 1024 * 1024;
constexpr std::size_t kMaxLibrariesPerVdf = 16;
constexpr std::size_t kMaxLibraries = 64;

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Where the file system can say, the same folder reached by two roads (~/.steam/steam
// is usually a link to ~/.local/share/Steam) counts once.
fs::path identity(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

void add_once(std::vector<PresetFolder>& folders, PresetFolder folder) {
  const fs::path key = identity(folder.simulator_folder);
  const bool seen = std::any_of(folders.begin(), folders.end(),
                                [&](const PresetFolder& other) { return identity(other.simulator_folder) == key; });
  if (!seen) folders.push_back(std::move(folder));
}

// Steam's own file, which may be a link (Steam folders often are): followed, bounded,
// and never a reason to stop looking elsewhere. Absent is no failure.
std::string read_vdf(const fs::path& path, std::vector<UnreadFile>& unread) {
  auto read = read_plain_file(path, kMaxVdfBytes, Links::follow);
  if (!read) {
    unread.push_back({path, read.error()});
    return {};
  }
  if (read.value().kind == PlainFile::Kind::other) {
    unread.push_back({path, "it is not a plain file of at most 1 MiB"});
  }
  return std::move(read.value().bytes);
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::vector<PresetFolder> windows_preset_folders(const fs::path& roaming, const fs::path& local) {
  std::vector<PresetFolder> folders;
  for (const Layout& layout : kLayouts) {
    const fs::path& root = layout.local ? local : roaming;
    if (root.empty() || !root.is_absolute()) continue;
    const fs::path folder = root / utf8_path(layout.folder);
    if (is_folder(folder)) add_once(folders, {std::string(layout.simulator), folder});
  }
  return folders;
}

// Valve's KeyValues text: quoted strings with backslash escapes, braces, // comments.
// Only a "path" key directly followed by a quoted value is taken.
std::vector<std::string> vdf_library_paths(std::string_view vdf, std::size_t most) {
  std::vector<std::string> paths;
  bool after_path_key = false;  // the last token was a quoted "path"
  std::size_t i = 0;
  while (i < vdf.size() && paths.size() < most) {
    const char c = vdf[i];
    if (c == '"') {
      std::string text;
      ++i;
      while (i < vdf.size() && vdf[i] != '"') {
        if (vdf[i] == '\\' && i + 1 < vdf.size()) {
          ++i;
          text += vdf[i] == 'n' ? '\n' : vdf[i] == 't' ? '\t' : vdf[i];
        } else {
          text += vdf[i];
        }
        ++i;
      }
      ++i;
      if (after_path_key) {
        if (!has_control_character(text)) paths.push_back(std::move(text));
        after_path_key = false;
      } else {
        after_path_key = text.size() == 4 && std::equal(text.begin(), text.end(), "path", [](char a, char b) {
                           return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b;
                         });
      }
    } else if (c == '{' || c == '}') {
      after_path_key = false;
      ++i;
    } else if (c == '/' && i + 1 < vdf.size() && vdf[i + 1] == '/') {
      while (i < vdf.size() && vdf[i] != '\n') ++i;
    } else {
      ++i;
    }
  }
  return paths;
}

SteamLibraries steam_libraries(const fs::path& home) {
  SteamLibraries found;
  std::vector<fs::path>& libraries = found.libraries;
  if (home.empty() || !home.is_absolute()) return found;
  const auto add = [&](const fs::path& library) {
    if (libraries.size() >= kMaxLibraries || !library.is_absolute() || !is_folder(library / "steamapps")) return;
    const fs::path key = identity(library);
    if (std::none_of(libraries.begin(), libraries.end(), [&](const fs::path& seen) { return identity(seen) == key; })) {
      libraries.push_back(library);
    }
  };
  const std::array<fs::path, 3> roots{home / ".steam" / "steam", home / ".local" / "share" / "Steam",
                                      home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam"};
  for (const fs::path& root : roots) {
    if (!is_folder(root)) continue;
    add(root);
    const std::string vdf = read_vdf(root / "steamapps" / "libraryfolders.vdf", found.unread);
    for (const std::string& path : vdf_library_paths(vdf, kMaxLibrariesPerVdf)) {
      if (!path.empty()) add(utf8_path(path));
    }
  }
  return found;
}

PresetFolderSearch proton_preset_folders(const fs::path& home) {
  SteamLibraries steam = steam_libraries(home);
  PresetFolderSearch search{{}, std::move(steam.unread)};
  std::vector<PresetFolder>& folders = search.folders;
  for (const fs::path& library : steam.libraries) {
    for (const SteamApp& app : kSteamApps) {
      const fs::path roaming = library / "steamapps" / "compatdata" / utf8_path(app.id) / "pfx" / "drive_c" / "users" /
                               "steamuser" / "AppData" / "Roaming";
      const fs::path folder = roaming / utf8_path(app.folder);
      if (is_folder(folder)) add_once(folders, {std::string(app.simulator), folder});
    }
  }
  return search;
}

PresetFolderSearch find_preset_folders() {
#ifdef _WIN32
  const auto variable = [](const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value ? fs::path(value) : fs::path();
  };
  return {windows_preset_folders(variable(L"APPDATA"), variable(L"LOCALAPPDATA")), {}};
#else
  const char* home = std::getenv("HOME");
  return proton_preset_folders(home ? fs::path(home) : fs::path());
#endif
}

}  // namespace nimbra
