// What went wrong when a run ends in failure, and what the user is told of it: every
// failure that ends a run is shown in an "Error" dialog before the process ends, on
// both platforms, so that a windowed program never vanishes without a word.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "core/run_outcome.hpp"

namespace nimbra {

enum class FailureCause {
  runtime_missing,  // the web engine is not installed: the missing-runtime notice
  web_view,         // the web view could not be created or set up
  start_timeout,    // the start did not complete in time
  page,             // the page could not be loaded
  web_process,      // the web engine's process failed
  internal,         // anything else
};

struct Failure {
  RunOutcome::Kind kind;  // setup_failed or run_failed
  FailureCause cause;
  std::string description;  // the error's own description, for the dialog and stderr
};

Failure start_failure(FailureCause cause, std::string description);
// The description of a start that has not shown the page within `limit`: whole seconds
// where the limit is whole seconds ("... within 60 s"), milliseconds otherwise.
std::string start_timeout_description(std::chrono::milliseconds limit);
Failure run_failure(FailureCause cause, std::string description);

// The dialog of a failure other than a missing runtime: a plain sentence, then the
// error's description as it is (shown as text, never as markup).
struct FailureNotice {
  std::string_view title;
  std::string_view headline;
  std::string details;
};

FailureNotice failure_notice(const Failure& failure);

}  // namespace nimbra
