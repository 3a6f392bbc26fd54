/*
 * Keeps only the first outcome of a run. A failure is held while its dialog shows, and a window
 * close during that time ends the run with the failure instead of as a plain close.
 */
#include "core/run_record.hpp"

#include <utility>

namespace nimbra {

bool RunRecord::finish(RunOutcome outcome) {
  // Any later outcome is dropped.
  if (outcome_) return false;
  outcome_ = std::move(outcome);
  return true;
}

bool RunRecord::window_closed() {
  if (held_) return failure_shown();
  return finish({RunOutcome::Kind::closed, {}});
}

bool RunRecord::hold_failure(Failure failure) {
  if (outcome_ || held_) return false;
  held_ = std::move(failure);
  return true;
}

bool RunRecord::failure_shown() {
  if (!held_) return false;
  return finish({held_->kind, held_->description});
}

RunOutcome RunRecord::outcome(std::string_view loop_name) const {
  if (outcome_) return *outcome_;
  return {RunOutcome::Kind::run_failed, "the " + std::string(loop_name) + " ended unexpectedly"};
}

}  // namespace nimbra
