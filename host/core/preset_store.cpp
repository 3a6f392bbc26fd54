#include "core/preset_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace nimbra {
namespace {

namespace fs = std::filesystem;

// A preset nimbra wrote is a few kilobytes; a bigger file is someone else's.
constexpr std::uintmax_t kMaxOwnPresetBytes = 64 * 1024;

// Whether `file` may be replaced: absent, or a plain file holding a preset nimbra wrote.
// A link is never followed: whatever it points at is not ours to change.
Result<bool> may_replace(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error) return Error{"cannot look at " + path_text(file) + ": " + error.message()};
  const Error foreign{path_text(file) + " is already there and nimbra did not write it, so it was left as it is"};
  if (status.type() != fs::file_type::regular) return foreign;
  const auto size = fs::file_size(file, error);
  if (error || size > kMaxOwnPresetBytes) return foreign;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{"cannot read " + path_text(file)};
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!is_nimbra_preset_xml(text)) return foreign;
  return true;
}

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "0123456789abcdef"[digit(device)];
  return text;
}

// The temporary file, created new (never opening one that is already there), written
// and flushed to the disk before it may take the preset's name.
Result<bool> write_new_file(const fs::path& path, std::string_view bytes) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
  if (fd < 0) return Error{"cannot create a file in " + path_text(path.parent_path())};
  std::size_t written = 0;
  bool ok = true;
  while (ok && written < bytes.size()) {
#ifdef _WIN32
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    const int n = _write(fd, bytes.data() + written, chunk);
#else
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
#endif
    if (n <= 0) ok = false;
    else written += static_cast<std::size_t>(n);
  }
#ifdef _WIN32
  ok = ok && _commit(fd) == 0;
  ok = _close(fd) == 0 && ok;
#else
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
#endif
  if (!ok) return Error{"cannot write a file in " + path_text(path.parent_path())};
  return true;
}

}  // namespace

std::string path_text(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path with_preset_extension(fs::path file) {
  std::string extension = path_text(file.extension());
  for (char& c : extension) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (extension != ".WPR") file += ".WPR";
  return file;
}

Result<fs::path> write_preset_file(const fs::path& file, std::string_view xml) {
  if (auto allowed = may_replace(file); !allowed) return Error{allowed.error()};
  const fs::path temporary = file.parent_path() / (".nimbra-" + random_suffix() + ".tmp");
  if (auto written = write_new_file(temporary, xml); !written) return Error{written.error()};
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{"cannot save " + path_text(file) + ": " + error.message()};
  }
  return file;
}

PresetSaveReport save_preset_to_folders(const WeatherPreset& preset, const std::vector<PresetFolder>& folders) {
  PresetSaveReport report;
  const std::string xml = weather_preset_xml(preset);
  const fs::path name(preset_file_name(preset.name));  // ASCII only
  for (const PresetFolder& folder : folders) {
    std::error_code error;
    // Only the two folders inside the simulator's own: never the simulator's folder.
    if (fs::is_directory(folder.simulator_folder, error)) fs::create_directories(folder.presets(), error);
    if (error || !fs::is_directory(folder.presets(), error)) {
      report.failed.push_back({folder.simulator, "cannot make the folder " + path_text(folder.presets())});
      continue;
    }
    auto written = write_preset_file(folder.presets() / name, xml);
    if (written) report.saved.push_back({folder.simulator, written.value()});
    else report.failed.push_back({folder.simulator, written.error()});
  }
  return report;
}

}  // namespace nimbra
