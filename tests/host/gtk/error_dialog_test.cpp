// The GTK layer's "Error" dialog, as the user sees it: each failure in its own words,
// the error's description as plain text, the missing runtime with its link.
#include "platform/gtk/error_dialog.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script_runner.hpp"
#include "window_fixture.hpp"

namespace nimbra::testing {
namespace {

// What the test reads back from a shown dialog. secondary_is_markup records whether GTK parses the
// secondary text as Pango markup rather than showing it as it stands.
struct ShownDialog {
  std::string title;
  std::string text;
  std::string secondary;
  bool secondary_is_markup = false;
};

// Walks every toplevel and keeps the last visible message dialog, so a hidden dialog left from an
// earlier case is skipped.
GtkMessageDialog* find_message_dialog() {
  GList* toplevels = gtk_window_list_toplevels();
  GtkMessageDialog* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_MESSAGE_DIALOG(item->data);
    }
  }
  // Only the list is freed; the windows in it stay as they are.
  g_list_free(toplevels);
  return found;
}

// Shows the dialog for `failure`, reads it back and dismisses it with its button.
ShownDialog show_and_read(const Failure& failure, int& dismissed) {
  // No parent window is given. The callback counts dismissals, so each caller can check that the
  // button ran it exactly once.
  gtk::show_failure_dialog(nullptr, failure, [&dismissed] { ++dismissed; });
  GtkMessageDialog* dialog = nullptr;
  // The dialog may not be visible at once, so this polls the main loop for up to 5 s, storing the
  // dialog as a side effect of the condition.
  EXPECT_TRUE(wait_until([&] { return (dialog = find_message_dialog()) != nullptr; }, 5s));
  ShownDialog shown;
  // With no dialog, the failed expectation above has already been recorded, and empty fields are
  // returned.
  if (!dialog) return shown;
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  gboolean markup = FALSE;
  // String properties come back as newly allocated copies that the caller frees, hence the g_free
  // calls below. The argument list ends with nullptr.
  g_object_get(dialog, "text", &text, "secondary-text", &secondary, "secondary-use-markup", &markup, nullptr);
  // A property that is unset reads as null and becomes an empty string here.
  shown = {gtk_window_get_title(GTK_WINDOW(dialog)), text ? text : "", secondary ? secondary : "", markup != FALSE};
  g_free(text);
  g_free(secondary);
  // Answers as the dialog's button would, then waits for the dismissal callback before returning.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  wait_until([&] { return dismissed > 0; }, 5s);
  return shown;
}

TEST(FailureDialog, EachFailureInItsOwnWordsWithTheDescriptionAsText) {
  ASSERT_TRUE(g_display_ready) << "needs a display";
  int dismissed = 0;
  const ShownDialog page = show_and_read(
      start_failure(FailureCause::page, "cannot load nimbra://app/index.html: <b>refused</b> & gone"), dismissed);
  EXPECT_EQ(page.title, "Error");
  EXPECT_EQ(page.text, "nimbra could not load its page.");
  // The description's first letter is capitalised, while <b> and & stay as literal characters.
  EXPECT_EQ(page.secondary, "Cannot load nimbra://app/index.html: <b>refused</b> & gone");
  EXPECT_FALSE(page.secondary_is_markup) << "the error's own text is never read as markup";
  EXPECT_EQ(dismissed, 1);

  const ShownDialog crash =
      show_and_read(run_failure(FailureCause::web_process, "the WebKitGTK web process crashed too often"), dismissed);
  EXPECT_EQ(crash.text, "nimbra had to stop: its web view stopped working.");
  EXPECT_EQ(dismissed, 2);
}

TEST(FailureDialog, AMissingRuntimeKeepsItsTextsAndLink) {
  ASSERT_TRUE(g_display_ready) << "needs a display";
  int dismissed = 0;
  const ShownDialog shown =
      show_and_read(start_failure(FailureCause::runtime_missing, "WebKitWebProcess is missing"), dismissed);
  EXPECT_EQ(shown.title, "Error");
  EXPECT_EQ(shown.text, "Could not find the WebKitGTK Runtime.");
  // Only this case's secondary text is markup, which is what makes the link clickable.
  EXPECT_TRUE(shown.secondary_is_markup);
  EXPECT_EQ(shown.secondary,
            "Make sure it is installed or download it from "
            "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
            "You may have it installed on another user account, but it is not available for this one.");
  EXPECT_EQ(dismissed, 1);
}

}  // namespace
}  // namespace nimbra::testing

namespace nimbra::testing {
namespace {

TEST(StartTimeLimit, APageNotShownInTimeIsAStartFailure) {
  ASSERT_TRUE(g_display_ready) << "needs a display";
  AppConfig config = kAppConfig;
  // A 1 ms limit expires long before any page can load, so the failure callback must fire.
  config.start_time_limit = std::chrono::milliseconds(1);  // long before the page can load
  std::optional<Failure> failure;
  auto opened = gtk::MainWindow::open(config, {
                                                  .closed = [] {},
                                                  .failed = [&](Failure f) { failure = std::move(f); },
                                                  .page_shown = nullptr,
                                              });
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(wait_until([&] { return failure.has_value(); }, 10s));
  // Running out of start time counts as a setup failure, not a failure during the run.
  EXPECT_EQ(failure->kind, RunOutcome::Kind::setup_failed);
  EXPECT_EQ(failure->cause, FailureCause::start_timeout);
  EXPECT_EQ(failure->description, "the page was not shown within 1 ms");
  // Releases the opened window, then runs the loop for 20 ms so that sources still pending can
  // finish.
  opened.value().reset();
  run_loop_for(20ms);
}

}  // namespace
}  // namespace nimbra::testing
