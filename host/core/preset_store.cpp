#include "core/preset_store.hpp"

#include "core/plain_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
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
constexpr std::size_t kMaxOwnPresetBytes = 64 * 1024;

std::string foreign(const fs::path& file) {
  return path_text(file) + " is already there and nimbra did not write it, so it was left as it is";
}

// What has the preset's name now: nothing (nullopt), or a plain file holding a preset
// nimbra wrote (its identity). A link is never followed: whatever it points at is not
// ours to change; a FIFO or device is never opened.
Result<std::optional<FileIdentity>> replaceable(const fs::path& file) {
  auto found = read_plain_file(file, kMaxOwnPresetBytes, Links::refuse);
  if (!found) return Error{"cannot read " + path_text(file) + ": " + found.error()};
  switch (found.value().kind) {
    case PlainFile::Kind::absent:
      return std::optional<FileIdentity>{};
    case PlainFile::Kind::plain:
      if (is_nimbra_preset_xml(found.value().bytes)) return std::optional<FileIdentity>{found.value().identity};
      break;
    case PlainFile::Kind::other:
      break;
  }
  return Error{foreign(file)};
}

std::string error_reason(const std::error_code& error) {
#ifdef _WIN32
  if (error.category() != std::generic_category()) return error.message();
#endif
  return file_error_reason(error.value());
}

std::string random_suffix() {
  std::random_device device;
  std::uniform_int_distribution<unsigned> digit(0, 15);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "0123456789abcdef"[digit(device)];
  return text;
}

// The temporary file, created new (never opening one that is already there), written
// and flushed to the disk before it may take the preset's name. Gone again on failure.
Result<bool> write_new_file(const fs::path& path, std::string_view bytes) {
#ifdef _WIN32
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
#endif
  const auto cannot = [&](int error) {
    return Error{"cannot write a file in " + path_text(path.parent_path()) + ": " + file_error_reason(error)};
  };
  if (fd < 0) return cannot(errno);
  std::size_t written = 0;
  int error = 0;
  while (error == 0 && written < bytes.size()) {
#ifdef _WIN32
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    const int n = _write(fd, bytes.data() + written, chunk);
#else
    const auto n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n < 0) error = errno;
    else if (n == 0) error = ENOSPC;
    else written += static_cast<std::size_t>(n);
  }
#ifdef _WIN32
  if (error == 0 && _commit(fd) != 0) error = errno;
  if (_close(fd) != 0 && error == 0) error = errno;
#else
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
#endif
  if (error == 0) return true;
  std::error_code ignored;
  fs::remove(path, ignored);
  return cannot(error);
}

// Gives the written temporary file the preset's name. `before` is what had the name when
// it was checked: when nothing, the rename replaces nothing (a file the pilot made
// meanwhile stays); when nimbra's preset, only that same file is replaced.
Result<bool> take_name(const fs::path& temporary, const fs::path& file, const std::optional<FileIdentity>& before) {
  if (before) {
    auto now = plain_file_identity(file);
    if (!now || (now.value() && *now.value() != *before)) {
      return Error{path_text(file) + " changed while nimbra was saving, so it was left as it is"};
    }
    if (now.value()) {
      auto renamed = rename_file(temporary, file, true);
      if (!renamed) return Error{"cannot save " + path_text(file) + ": " + renamed.error()};
      return true;
    }
  }
  auto renamed = rename_file(temporary, file, false);
  if (!renamed) return Error{"cannot save " + path_text(file) + ": " + renamed.error()};
  if (!renamed.value()) return Error{path_text(file) + " appeared while nimbra was saving, so it was left as it is"};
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
  auto before = replaceable(file);
  if (!before) return Error{before.error()};
  const fs::path temporary = file.parent_path() / (".nimbra-" + random_suffix() + ".tmp");
  if (auto written = write_new_file(temporary, xml); !written) return Error{written.error()};
  if (auto named = take_name(temporary, file, before.value()); !named) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return Error{named.error()};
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
      std::string reason = "cannot make the folder " + path_text(folder.presets());
      if (error) reason += ": " + error_reason(error);
      report.failed.push_back({folder.simulator, std::move(reason)});
      continue;
    }
    // One folder's failure, of whatever kind, leaves the others' saves and their report.
    try {
      auto written = write_preset_file(folder.presets() / name, xml);
      if (written) report.saved.push_back({folder.simulator, written.value()});
      else report.failed.push_back({folder.simulator, written.error()});
    } catch (const std::exception& failure) {
      report.failed.push_back({folder.simulator, std::string("cannot save: ") + failure.what()});
    }
  }
  return report;
}

}  // namespace nimbra
