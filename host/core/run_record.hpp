// How one run of the application ends, recorded as the platform layer reports events:
// the first outcome is the one main turns into the exit code. A failure is shown to
// the user before the run ends with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/run_outcome.hpp"

namespace nimbra {

class RunRecord {
 public:
  // Each of these but hold_failure returns true when it decided the outcome: end the
  // event loop then.

  // The window is gone: a plain close, or the end of a failure held for its dialog.
  bool window_closed();
  // A failure that ends the run. True when it is the run's first: show it (its dialog),
  // then call failure_shown(). False when the run already has an outcome or a failure
  // on screen, which stays the one reported.
  bool hold_failure(Failure failure);
  // The held failure's dialog is gone: the run ends with it.
  bool failure_shown();

  bool finished() const noexcept { return outcome_.has_value(); }
  // The failure being shown, if any.
  const Failure* held() const noexcept { return held_ ? &*held_ : nullptr; }
  // `loop_name` names the loop in the outcome when none was recorded before it ended.
  RunOutcome outcome(std::string_view loop_name) const;

 private:
  bool finish(RunOutcome outcome);

  std::optional<Failure> held_;
  std::optional<RunOutcome> outcome_;
};

}  // namespace nimbra
