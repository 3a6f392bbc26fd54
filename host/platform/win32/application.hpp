// The application's run: message loop, main window, failure dialog.
#pragma once

#include "core/config.hpp"
#include "core/run_outcome.hpp"

namespace nimbra::win32 {

// Runs the application until its window is closed or it fails, and says how it ended.
// The command line is not read: the application has no options.
RunOutcome run_application(const AppConfig& config, int& argc, char**& argv);

}  // namespace nimbra::win32
