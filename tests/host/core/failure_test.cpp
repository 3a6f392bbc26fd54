#include "core/failure.hpp"

#include <gtest/gtest.h>

#include <set>

namespace nimbra {
namespace {

TEST(FailureNotice, EachFailureHasItsOwnPlainSentenceAndTheErrorAsDetails) {
  struct Case {
    Failure failure;
    std::string_view headline;
  };
  const Case cases[] = {
      {start_failure(FailureCause::web_view, "cannot create the WebView2 environment: Access is denied. (0x80070005)"),
       "nimbra could not start its web view."},
      {start_failure(FailureCause::start_timeout, "the page was not shown within 60 s"),
       "nimbra's web view did not start in time."},
      {start_failure(FailureCause::page, "cannot load nimbra://app/index.html: boom"), "nimbra could not load its page."},
      {start_failure(FailureCause::web_process, "the WebKitGTK web process crashed"),
       "nimbra's web view stopped before the page was shown."},
      {run_failure(FailureCause::web_process, "the WebView2 browser process exited"),
       "nimbra had to stop: its web view stopped working."},
      {run_failure(FailureCause::internal, "std::bad_alloc"), "nimbra had to stop because of an error."},
      {start_failure(FailureCause::internal, "cannot open the window: x"), "nimbra could not start."},
  };
  std::set<std::string_view> headlines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure.description);
    const FailureNotice notice = failure_notice(c.failure);
    EXPECT_EQ(notice.title, "Error");
    EXPECT_EQ(notice.headline, c.headline);
    EXPECT_EQ(notice.details.substr(1), c.failure.description.substr(1));
    headlines.insert(notice.headline);
  }
  EXPECT_EQ(headlines.size(), std::size(cases)) << "no two failures share their words";
}

TEST(FailureNotice, DetailsOpenASentenceAndAreNeverEmpty) {
  EXPECT_EQ(failure_notice(start_failure(FailureCause::web_view, "cannot create the web view")).details,
            "Cannot create the web view");
  EXPECT_EQ(failure_notice(run_failure(FailureCause::internal, "")).details, "No further description is available.");
  EXPECT_EQ(failure_notice(run_failure(FailureCause::internal, "<b>x</b> & y")).details, "<b>x</b> & y")
      << "the platform shows it as text";
}

TEST(FailureNotice, AStartNotCompletedInTimeSaysHowLongItWaited) {
  EXPECT_EQ(start_timeout_description(std::chrono::seconds(60)), "the page was not shown within 60 s");
  EXPECT_EQ(start_timeout_description(std::chrono::milliseconds(1500)), "the page was not shown within 1500 ms");
}

TEST(FailureNotice, KindsOfEnd) {
  EXPECT_EQ(start_failure(FailureCause::page, "x").kind, RunOutcome::Kind::setup_failed);
  EXPECT_EQ(run_failure(FailureCause::page, "x").kind, RunOutcome::Kind::run_failed);
}

}  // namespace
}  // namespace nimbra
