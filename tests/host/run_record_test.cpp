/*
 * Tests pin down how a RunRecord settles one outcome for a run. The first ending reported wins,
 * and later reports return false. A setup failure can be held while its dialog is shown, and it
 * still ends as setup_failed. A record nobody reported to comes out as a failure of the loop. Each
 * test reads the settled result through expect_outcome.
 */
#include "core/run_record.hpp"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

using Kind = RunOutcome::Kind;

// Every test asks for the outcome under the same name, "event loop", and compares only the kind
// and the description.
void expect_outcome(const RunRecord& record, Kind kind, std::string_view description) {
  const RunOutcome outcome = record.outcome("event loop");
  EXPECT_EQ(outcome.kind, kind);
  EXPECT_EQ(outcome.description, description);
}

TEST(RunRecord, ClosingTheWindowIsAPlainEnd) {
  RunRecord record;
  EXPECT_TRUE(record.window_closed());
  expect_outcome(record, Kind::closed, "");
  // The window was already closed, so a run failure reported afterwards is refused and leaves the
  // outcome closed with an empty description.
  EXPECT_FALSE(record.run_failed("late")) << "the first outcome stays";
  EXPECT_FALSE(record.window_closed());
  expect_outcome(record, Kind::closed, "");
}

TEST(RunRecord, AHeldSetupFailureEndsTheRunOnceItsDialogIsGone) {
  RunRecord record;
  EXPECT_TRUE(record.hold_setup_failure("no runtime"));
  EXPECT_FALSE(record.finished()) << "the dialog is still up";
  // While the first failure is held, a second hold and a direct setup_failed both return false, so
  // "no runtime" stays the reported description.
  EXPECT_FALSE(record.hold_setup_failure("second")) << "one dialog at a time";
  EXPECT_FALSE(record.setup_failed("another")) << "the failure shown stays the one reported";
  EXPECT_TRUE(record.setup_failure_shown());
  expect_outcome(record, Kind::setup_failed, "no runtime");
}

TEST(RunRecord, ClosingTheWindowUnderTheDialogStillReportsTheSetupFailure) {
  RunRecord record;
  EXPECT_TRUE(record.hold_setup_failure("no runtime"));
  EXPECT_TRUE(record.window_closed());
  // The dialog never got to show, yet the held failure, not the window closing, is what the
  // outcome reports.
  EXPECT_FALSE(record.setup_failure_shown());
  expect_outcome(record, Kind::setup_failed, "no runtime");
}

TEST(RunRecord, FailuresWithoutADialogEndTheRunAtOnce) {
  RunRecord setup;
  EXPECT_TRUE(setup.setup_failed("no loader"));
  // setup_failed already ended the run, so holding a later failure for a dialog is refused.
  EXPECT_FALSE(setup.hold_setup_failure("later"));
  expect_outcome(setup, Kind::setup_failed, "no loader");

  RunRecord run;
  EXPECT_FALSE(run.setup_failure_shown()) << "nothing was held";
  EXPECT_TRUE(run.run_failed("the browser process exited"));
  expect_outcome(run, Kind::run_failed, "the browser process exited");
}

TEST(RunRecord, ALoopThatEndsUnreportedIsAFailure) {
  // A fresh record with nothing reported settles as run_failed with this fixed description.
  expect_outcome(RunRecord{}, Kind::run_failed, "the event loop ended unexpectedly");
}

}  // namespace
}  // namespace nimbra
