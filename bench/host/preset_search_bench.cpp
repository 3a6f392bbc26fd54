// nimbra-preset-search-bench: the search for the simulators' preset folders, which runs
// on the UI thread at each Save, under a home whose libraryfolders.vdf is hostile: 1 MiB
// of "path" entries naming folders that do not exist. Prints the median of a few runs
// beside an ordinary file's.
//
//   nimbra-preset-search-bench [runs]    (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/preset_folders.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median_ms(int runs, const fs::path& home, std::size_t& found) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto started = Clock::now();
    found = nimbra::proton_preset_folders(home).folders.size();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A Steam under `home` with the 2020 simulator's prefix and `vdf` as its library list.
void make_home(const fs::path& home, const std::string& vdf) {
  const fs::path steam = home / ".local" / "share" / "Steam";
  fs::create_directories(steam / "steamapps" / "compatdata" / "1250410" / "pfx" / "drive_c" / "users" / "steamuser" /
                         "AppData" / "Roaming" / "Microsoft Flight Simulator");
  std::ofstream(steam / "steamapps" / "libraryfolders.vdf", std::ios::binary) << vdf;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path root = fs::temp_directory_path() / ("nimbra-preset-search-bench-" + std::to_string(std::random_device{}()));
  std::string hostile = "\"libraryfolders\"\n{\n";
  std::size_t entries = 0;
  while (hostile.size() < 1024 * 1024 - 64) {
    hostile += "\"" + std::to_string(entries) + "\" { \"path\" \"/nonexistent/library/" + std::to_string(entries) + "\" }\n";
    ++entries;
  }
  hostile += "}\n";
  const std::string ordinary = "\"libraryfolders\"\n{\n\"0\" { \"path\" \"/nonexistent/library\" }\n}\n";
  make_home(root / "hostile", hostile);
  make_home(root / "ordinary", ordinary);

  std::size_t found_hostile = 0;
  std::size_t found_ordinary = 0;
  const double hostile_ms = median_ms(runs, root / "hostile", found_hostile);
  const double ordinary_ms = median_ms(runs, root / "ordinary", found_ordinary);
  std::printf("| libraryfolders.vdf | size | path entries | folders found | median of %d (ms) |\n", runs);
  std::printf("| --- | --- | --- | --- | --- |\n");
  std::printf("| hostile | %zu B | %zu | %zu | %.2f |\n", hostile.size(), entries, found_hostile, hostile_ms);
  std::printf("| ordinary | %zu B | 1 | %zu | %.2f |\n", ordinary.size(), found_ordinary, ordinary_ms);
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
