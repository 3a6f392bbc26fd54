// How one run of the application ends, recorded as the platform layer reports events:
// the first outcome is the one main turns into the exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.hpp"

namespace nimbra {

class RunRecord {
 public:
  // Each of these returns true when it decided the outcome: end the event loop then.

  // The window is gone: a plain close, or the end of a setup failure held for its dialog.
  bool window_closed();
  // A setup failure shown to the user first: held until setup_failure_shown() or the
  // window closes. False when the run already has an outcome or a held failure.
  bool hold_setup_failure(std::string description);
  // The held failure's dialog is gone: the run ends with it.
  bool setup_failure_shown();
  // Setup failed and nothing is shown: the run ends with it now (unless a failure is
  // already held for its dialog, which stays the one reported).
  bool setup_failed(std::string description);
  // Anything else went wrong.
  bool run_failed(std::string description);

  bool finished() const noexcept { return outcome_.has_value(); }
  // `loop_name` names the loop in the outcome when none was recorded before it ended.
  RunOutcome outcome(std::string_view loop_name) const;

 private:
  bool finish(RunOutcome outcome);

  std::optional<std::string> held_failure_;
  std::optional<RunOutcome> outcome_;
};

}  // namespace nimbra
