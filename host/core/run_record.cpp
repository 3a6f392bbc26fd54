#include "core/run_record.hpp"

#include <utility>

namespace nimbra {

bool RunRecord::finish(RunOutcome outcome) {
  if (outcome_) return false;
  outcome_ = std::move(outcome);
  return true;
}

bool RunRecord::window_closed() {
  if (held_failure_) return finish({RunOutcome::Kind::setup_failed, *held_failure_});
  return finish({RunOutcome::Kind::closed, {}});
}

bool RunRecord::hold_setup_failure(std::string description) {
  if (outcome_ || held_failure_) return false;
  held_failure_ = std::move(description);
  return true;
}

bool RunRecord::setup_failure_shown() {
  if (!held_failure_) return false;
  return finish({RunOutcome::Kind::setup_failed, *held_failure_});
}

bool RunRecord::setup_failed(std::string description) {
  if (held_failure_) return false;  // the failure the user is being shown stays the one
  return finish({RunOutcome::Kind::setup_failed, std::move(description)});
}

bool RunRecord::run_failed(std::string description) {
  return finish({RunOutcome::Kind::run_failed, std::move(description)});
}

RunOutcome RunRecord::outcome(std::string_view loop_name) const {
  if (outcome_) return *outcome_;
  return {RunOutcome::Kind::run_failed, "the " + std::string(loop_name) + " ended unexpectedly"};
}

}  // namespace nimbra
