/*
 * Exercises RunRecord, which keeps the first way a run ended, either the window closing or a held
 * failure, and turns it into the RunOutcome for the loop. Once one of these is recorded, later
 * ones return false and change nothing. outcome takes the loop's name; when nothing was recorded
 * it reports a run failure that names the loop.
 */
#include "core/run_record.hpp"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

using Kind = RunOutcome::Kind;

// The loop name 'event loop' shows up in the description only when nothing was recorded.
void expect_outcome(const RunRecord& record, Kind kind, std::string_view description) {
  const RunOutcome outcome = record.outcome("event loop");
  EXPECT_EQ(outcome.kind, kind);
  EXPECT_EQ(outcome.description, description);
}

TEST(RunRecord, ClosingTheWindowIsAPlainEnd) {
  RunRecord record;
  // The first close returns true. After it, a failure and a second close both return false and the
  // outcome stays closed.
  EXPECT_TRUE(record.window_closed());
  expect_outcome(record, Kind::closed, "");
  EXPECT_FALSE(record.hold_failure(run_failure(FailureCause::web_process, "late"))) << "the first outcome stays";
  EXPECT_FALSE(record.window_closed());
  expect_outcome(record, Kind::closed, "");
}

TEST(RunRecord, AFailureIsShownBeforeTheRunEndsWithIt) {
  for (const Failure& failure : {start_failure(FailureCause::runtime_missing, "no runtime"),
                                 start_failure(FailureCause::start_timeout, "not within 60 s"),
                                 run_failure(FailureCause::web_process, "the browser process exited")}) {
    SCOPED_TRACE(failure.description);
    RunRecord record;
    EXPECT_TRUE(record.hold_failure(failure));
    EXPECT_FALSE(record.finished()) << "the dialog is still up";
    ASSERT_NE(record.held(), nullptr);
    EXPECT_EQ(record.held()->description, failure.description);
    EXPECT_FALSE(record.hold_failure(run_failure(FailureCause::internal, "second")))
        << "one dialog at a time: the failure shown stays the one reported";
    // failure_shown is true while a failure is held with its window still open. It is false once
    // the outcome has been read.
    EXPECT_TRUE(record.failure_shown());
    expect_outcome(record, failure.kind, failure.description);
    EXPECT_FALSE(record.failure_shown());
  }
}

TEST(RunRecord, ClosingTheWindowUnderTheDialogStillReportsTheFailure) {
  RunRecord record;
  EXPECT_TRUE(record.hold_failure(start_failure(FailureCause::page, "cannot load the page")));
  // A close while a failure is held still returns true, but the outcome keeps the failure's kind,
  // setup_failed for a start_failure.
  EXPECT_TRUE(record.window_closed());
  EXPECT_FALSE(record.failure_shown()) << "the dialog went with its window";
  expect_outcome(record, Kind::setup_failed, "cannot load the page");
}

TEST(RunRecord, NothingHeldNothingShown) {
  RunRecord record;
  EXPECT_EQ(record.held(), nullptr);
  EXPECT_FALSE(record.failure_shown());
  EXPECT_FALSE(record.finished());
}

TEST(RunRecord, ALoopThatEndsUnreportedIsAFailure) {
  expect_outcome(RunRecord{}, Kind::run_failed, "the event loop ended unexpectedly");
}

}  // namespace
}  // namespace nimbra
