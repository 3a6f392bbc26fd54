// The application's run: event loop, main window, failure dialog.
#pragma once

#include "core/config.hpp"
#include "core/run_outcome.hpp"

namespace nimbra::gtk {

// Runs the application until its window is closed or it fails, and says how it ended.
// GTK takes its own options from argc/argv; the application has none of its own.
RunOutcome run_application(const AppConfig& config, int& argc, char**& argv);

}  // namespace nimbra::gtk
