/*
 * Drives RunSession<FakeWindow> through a FakePlatform that records each request while the test
 * plays the event loop. start checks the runtime, opens the window and passes it WindowEvents. A
 * failure goes to show_failure, parented by the window if one opened. quit_loop must run exactly
 * once, either when the dialog is dismissed or when the window closes. request_close before start
 * opens nothing. Each case reads outcome at the end.
 */
#include "core/run_session.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nimbra {
namespace {

using Kind = RunOutcome::Kind;

// A platform that records what the session asked of it; the test plays the loop.
struct FakeWindow {
  // These are the callbacks the session handed to open; tests fire closed and failed on them as
  // the platform would.
  WindowEvents events;
  bool* closed_by_request;
  // Returns its own address, so the parent passed to show_failure can be matched against
  // fake.window.
  const FakeWindow* window() const { return this; }
  void close() { *closed_by_request = true; }
};

struct FakePlatform {
  std::optional<std::string> missing_runtime;
  std::optional<std::string> open_error;
  bool open_throws = false;
  bool dialog_throws = false;
  bool dialog_modal = false;  // dismissed before show_failure returns, as the Win32 task dialog

  int opened = 0;
  int quits = 0;
  bool closed_by_request = false;
  std::vector<Failure> shown;
  std::vector<const FakeWindow*> dialog_parents;
  std::function<void()> dismiss;  // the dialog's button, while it is up
  FakeWindow* window = nullptr;

  RunSession<FakeWindow>::Platform platform() {
    return {
        .loop_name = "event loop",
        .open = [this](WindowEvents events) -> Result<std::unique_ptr<FakeWindow>> {
          ++opened;
          if (open_throws) throw std::runtime_error("out of handles");
          if (open_error) return Error{*open_error};
          auto made = std::make_unique<FakeWindow>(FakeWindow{std::move(events), &closed_by_request});
          // A raw pointer is kept so tests can fire events. The returned unique_ptr gives
          // ownership of the window to the session.
          window = made.get();
          return made;
        },
        .show_failure =
            [this](const FakeWindow* parent, const Failure& failure, std::function<void()> dismissed) {
              if (dialog_throws) throw std::runtime_error("no dialog");
              shown.push_back(failure);
              dialog_parents.push_back(parent);
              // A modal dialog calls dismissed before returning; otherwise the callback waits in
              // dismiss until the test calls it.
              if (dialog_modal) {
                dismissed();
              } else {
                dismiss = std::move(dismissed);
              }
            },
        .quit_loop = [this] { ++quits; },
        .missing_runtime = [this] { return missing_runtime; },
    };
  }
};

void expect_outcome(const RunOutcome& outcome, Kind kind, const std::string& description) {
  EXPECT_EQ(outcome.kind, kind);
  EXPECT_EQ(outcome.description, description);
}

TEST(RunSession, ClosingTheWindowEndsTheLoopOnce) {
  FakePlatform fake;
  RunSession<FakeWindow> session(fake.platform());
  session.start();
  ASSERT_NE(fake.window, nullptr);
  fake.window->events.closed();
  // This failure arrives after the close, so it is neither shown nor allowed to quit a second
  // time.
  fake.window->events.failed(run_failure(FailureCause::web_process, "late"));
  EXPECT_EQ(fake.quits, 1);
  EXPECT_TRUE(fake.shown.empty()) << "a failure after the close is not shown";
  // A later close_window does not change the closed outcome.
  session.close_window();
  expect_outcome(session.outcome(), Kind::closed, "");
}

// Each way a start fails is shown, then ends the run as a failed setup once dismissed.
TEST(RunSession, AFailedStartIsShownThenEndsTheRun) {
  struct Case {
    const char* name;
    std::function<void(FakePlatform&)> arrange;
    FailureCause cause;
    std::string description;
    int opened;
  };
  // opened is 0 for the missing runtime because that check comes before open. A throwing open
  // becomes an internal failure whose text is 'cannot open the window: ' followed by the
  // exception's message.
  const std::vector<Case> cases{
      {"missing runtime", [](FakePlatform& f) { f.missing_runtime = "no WebKitGTK helpers"; },
       FailureCause::runtime_missing, "no WebKitGTK helpers", 0},
      {"open refused", [](FakePlatform& f) { f.open_error = "no web view"; }, FailureCause::web_view, "no web view", 1},
      {"open threw", [](FakePlatform& f) { f.open_throws = true; }, FailureCause::internal,
       "cannot open the window: out of handles", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both dialog kinds must end the loop exactly once: the modal one during start, the other only
    // when dismiss is called.
    for (const bool modal : {false, true}) {
      SCOPED_TRACE(modal ? "modal dialog" : "dialog with a callback");
      FakePlatform fake;
      fake.dialog_modal = modal;
      c.arrange(fake);
      RunSession<FakeWindow> session(fake.platform());
      session.start();
      EXPECT_EQ(fake.opened, c.opened);
      ASSERT_EQ(fake.shown.size(), 1u);
      EXPECT_EQ(fake.shown[0].cause, c.cause);
      EXPECT_EQ(fake.dialog_parents[0], nullptr) << "no window to be the dialog's parent";
      if (!modal) {
        EXPECT_EQ(fake.quits, 0) << "the loop runs while the dialog is up";
        fake.dismiss();
      }
      EXPECT_EQ(fake.quits, 1);
      expect_outcome(session.outcome(), Kind::setup_failed, c.description);
    }
  }
}

TEST(RunSession, AFailureInTheRunIsShownOverTheWindowAndTheFirstOneCounts) {
  FakePlatform fake;
  RunSession<FakeWindow> session(fake.platform());
  session.start();
  ASSERT_NE(fake.window, nullptr);
  fake.window->events.failed(run_failure(FailureCause::web_process, "the browser process exited"));
  // The second failure is ignored, so only one dialog is shown and the outcome keeps the first
  // description.
  fake.window->events.failed(run_failure(FailureCause::internal, "second"));
  ASSERT_EQ(fake.shown.size(), 1u);
  EXPECT_EQ(fake.dialog_parents[0], fake.window);
  // The window goes under the dialog (its parent): the run still ends with the failure.
  fake.window->events.closed();
  EXPECT_EQ(fake.quits, 1);
  // Dismissing after the window has closed does not quit again.
  fake.dismiss();
  EXPECT_EQ(fake.quits, 1);
  expect_outcome(session.outcome(), Kind::run_failed, "the browser process exited");
}

TEST(RunSession, ADialogThatCannotBeShownStillEndsTheRunWithTheFailure) {
  FakePlatform fake;
  // show_failure throws here, and the session must still quit and keep the open error as the
  // outcome.
  fake.dialog_throws = true;
  fake.open_error = "no web view";
  RunSession<FakeWindow> session(fake.platform());
  session.start();
  EXPECT_EQ(fake.quits, 1);
  expect_outcome(session.outcome(), Kind::setup_failed, "no web view");
}

// A stop from outside (a signal) ends the run as the user's close would.
TEST(RunSession, AStopRequestIsTheCloseButton) {
  FakePlatform open;
  RunSession<FakeWindow> running(open.platform());
  running.start();
  // request_close only asks the window to close. The quit comes later from the window's closed
  // event, as it does for a user's close.
  running.request_close();
  EXPECT_TRUE(open.closed_by_request);
  EXPECT_EQ(open.quits, 0) << "the window's own closed event ends the loop";
  open.window->events.closed();
  EXPECT_EQ(open.quits, 1);
  expect_outcome(running.outcome(), Kind::closed, "");

  FakePlatform early;
  RunSession<FakeWindow> stopped(early.platform());
  stopped.request_close();
  stopped.start();
  EXPECT_EQ(early.opened, 0) << "asked to stop before the loop ran: no window opens";
  expect_outcome(stopped.outcome(), Kind::closed, "");
}

}  // namespace
}  // namespace nimbra
