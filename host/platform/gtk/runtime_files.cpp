/*
 * Checks each named helper program in the folder, in order, and stops at the first one that is not
 * a regular file or that this process may not execute.
 */
#include "platform/gtk/runtime_files.hpp"

#include <unistd.h>

#include <system_error>

namespace nimbra::gtk {

Result<std::filesystem::path> check_helper_programs(const std::filesystem::path& directory,
                                                    std::span<const std::string_view> programs) {
  for (const std::string_view program : programs) {
    const std::filesystem::path path = directory / program;
    std::error_code error;
    // The error_code overload does not throw; an unreadable path counts as missing.
    if (!std::filesystem::is_regular_file(path, error)) return Error{path.string() + " is missing"};
    if (::access(path.c_str(), X_OK) != 0) return Error{path.string() + " is not executable"};
  }
  return directory;
}

}  // namespace nimbra::gtk
