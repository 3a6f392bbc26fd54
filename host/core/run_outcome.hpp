// How a run of the application ended; main turns it into the exit code.
#pragma once

#include <string>

namespace nimbra {

struct RunOutcome {
  enum class Kind {
    closed,        // the user closed the window
    setup_failed,  // the window or its web view could not be brought up
    run_failed,    // anything else that ended the run
  };
  Kind kind;
  std::string description;  // what went wrong, for the failures
};

}  // namespace nimbra
