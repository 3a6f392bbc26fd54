// The web engine's helper programs. WebKitGTK aborts the whole process when it cannot
// start them, before telling the host anything, so the host looks for them first.
#pragma once

#include <array>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/result.hpp"

namespace nimbra::gtk {

inline constexpr std::array<std::string_view, 2> kWebKitHelperPrograms{"WebKitWebProcess", "WebKitNetworkProcess"};

// `directory` when each program is there as an executable file; otherwise the first
// missing or unusable one, named with its place.
Result<std::filesystem::path> check_helper_programs(const std::filesystem::path& directory,
                                                    std::span<const std::string_view> programs);

}  // namespace nimbra::gtk
