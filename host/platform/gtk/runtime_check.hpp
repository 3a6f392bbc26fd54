// Finds WebKit's helper programs before any web view exists (see runtime_files.hpp).
#pragma once

#include <filesystem>

#include "core/result.hpp"

namespace nimbra::gtk {

// The folder of the helper programs when they are all there and executable.
Result<std::filesystem::path> check_webkit_runtime();

}  // namespace nimbra::gtk
