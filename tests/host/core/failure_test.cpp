/*
 * Tests the texts shown when the app fails. start_failure and run_failure pair a FailureCause and
 * a description with the phase the app was in. failure_notice turns that into a notice titled
 * Error, with a headline chosen by cause and phase and the description as its details. Further
 * checks cover the start-timeout wording, the two missing-runtime notices and their link markup,
 * and is_missing_runtime, which uses a failure code to decide whether no runtime is installed.
 */
#include "core/failure.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/navigation_policy.hpp"

namespace nimbra {
namespace {

TEST(FailureNotice, EachFailureHasItsOwnPlainSentenceAndTheErrorAsDetails) {
  struct Case {
    Failure failure;
    std::string_view headline;
  };
  // web_process and internal each get different headlines at start and at run, so both phases
  // appear among the cases.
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
    // Only the first character may differ: the details open a sentence, so "cannot" becomes
    // "Cannot".
    EXPECT_EQ(notice.details.substr(1), c.failure.description.substr(1));
    headlines.insert(notice.headline);
  }
  EXPECT_EQ(headlines.size(), std::size(cases)) << "no two failures share their words";
}

TEST(FailureNotice, DetailsOpenASentenceAndAreNeverEmpty) {
  EXPECT_EQ(failure_notice(start_failure(FailureCause::web_view, "cannot create the web view")).details,
            "Cannot create the web view");
  // An empty description becomes a stock sentence rather than blank details.
  EXPECT_EQ(failure_notice(run_failure(FailureCause::internal, "")).details, "No further description is available.");
  EXPECT_EQ(failure_notice(run_failure(FailureCause::internal, "<b>x</b> & y")).details, "<b>x</b> & y")
      << "the platform shows it as text";
}

TEST(FailureNotice, AStartNotCompletedInTimeSaysHowLongItWaited) {
  // 60 s is written in seconds, while 1500 ms, not a whole number of seconds, stays in
  // milliseconds.
  EXPECT_EQ(start_timeout_description(std::chrono::seconds(60)), "the page was not shown within 60 s");
  EXPECT_EQ(start_timeout_description(std::chrono::milliseconds(1500)), "the page was not shown within 1500 ms");
}

TEST(MissingRuntimeNotice, TextIsThreeParagraphsWithTheLinkInTheSecond) {
  EXPECT_EQ(kWebView2MissingNotice.title, "Error");
  // The paragraphs are joined by blank lines, and the link appears both as the anchor's target and
  // as its text.
  EXPECT_EQ(notice_text_with_link_markup(kWebView2MissingNotice),
            "Could not find the WebView2 Runtime.\n\n"
            "Make sure it is installed or download it from "
            "<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
            "https://developer.microsoft.com/microsoft-edge/webview2/</a>\n\n"
            "You may have it installed on another user account, but it is not available for this one.");
}

TEST(MissingRuntimeNotice, LinkIsAWebLinkWithNothingToEscape) {
  // Both notices put their link into markup verbatim, so it must hold no character that markup
  // would need escaped.
  for (const MissingRuntimeNotice& notice : {kWebView2MissingNotice, kWebKitGtkMissingNotice}) {
    const std::string_view link = notice.link;
    EXPECT_TRUE(is_web_link(link));
    EXPECT_TRUE(link.starts_with("https://"));
    EXPECT_EQ(link.find_first_of("\"<>&"), std::string_view::npos) << "the link goes into markup as it is";
    EXPECT_EQ(notice.title, "Error");
  }
  EXPECT_EQ(kWebKitGtkMissingNotice.headline, "Could not find the WebKitGTK Runtime.");
}

TEST(MissingRuntimeNotice, OnlyFileNotFoundAndAnUninstalledProductMeanNoRuntime) {
  EXPECT_TRUE(is_missing_runtime(0x80070002));
  EXPECT_TRUE(is_missing_runtime(0x80070645));   // ERROR_PRODUCT_UNINSTALLED: removed or being repaired
  EXPECT_FALSE(is_missing_runtime(0));           // S_OK
  EXPECT_FALSE(is_missing_runtime(0x80070005));  // access denied: a runtime that is there but refuses
  EXPECT_FALSE(is_missing_runtime(0x8007139F));  // invalid state: a profile another process holds
  EXPECT_FALSE(is_missing_runtime(0x00000002));  // the plain Win32 code is not an HRESULT
}

}  // namespace
}  // namespace nimbra
