// What went wrong when a run ends in failure, and what the user is told of it: every
// failure that ends a run is shown in an "Error" dialog before the process ends, on
// both platforms, so that a windowed program never vanishes without a word. The words
// of both dialogs are here: a missing web engine's notice with its link, and any other
// failure's sentence.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/run_outcome.hpp"

namespace nimbra {

enum class FailureCause {
  runtime_missing,  // the web engine is not installed: the missing-runtime notice
  web_view,         // the web view could not be created or set up
  start_timeout,    // the start did not complete in time
  page,             // the page could not be loaded
  web_process,      // the web engine's process failed
  internal,         // anything else
};

struct Failure {
  RunOutcome::Kind kind;  // setup_failed or run_failed
  FailureCause cause;
  std::string description;  // the error's own description, for the dialog and stderr
};

Failure start_failure(FailureCause cause, std::string description);
// The description of a start that has not shown the page within `limit`: whole seconds
// where the limit is whole seconds ("... within 60 s"), milliseconds otherwise.
std::string start_timeout_description(std::chrono::milliseconds limit);
Failure run_failure(FailureCause cause, std::string description);

// The dialog of a failure other than a missing runtime: a plain sentence, then the
// error's description as it is (shown as text, never as markup).
struct FailureNotice {
  std::string_view title;
  std::string_view headline;
  std::string details;
};

FailureNotice failure_notice(const Failure& failure);

// The dialog of a missing web engine, with a link to where it can be downloaded.
struct MissingRuntimeNotice {
  std::string_view title;
  std::string_view headline;       // first paragraph
  std::string_view link_lead;      // the second paragraph, up to the link
  std::string_view link;           // where the runtime can be downloaded
  std::string_view closing;        // last paragraph
};

// The two engines' notices differ in their name and link only.
constexpr MissingRuntimeNotice missing_runtime_notice(std::string_view headline, std::string_view link) {
  return {
      .title = "Error",
      .headline = headline,
      .link_lead = "Make sure it is installed or download it from ",
      .link = link,
      .closing = "You may have it installed on another user account, but it is not available for this one.",
  };
}

inline constexpr MissingRuntimeNotice kWebView2MissingNotice = missing_runtime_notice(
    "Could not find the WebView2 Runtime.", "https://developer.microsoft.com/microsoft-edge/webview2/");
inline constexpr MissingRuntimeNotice kWebKitGtkMissingNotice =
    missing_runtime_notice("Could not find the WebKitGTK Runtime.", "https://webkitgtk.org/");

// The whole text, paragraphs apart by a blank line, with the link as <a href="link">link</a>
// (the task dialog's markup for a link it reports when clicked).
std::string notice_text_with_link_markup(const MissingRuntimeNotice& notice);

// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): what the WebView2 loader answers when no
// runtime is installed for this user or the machine.
inline constexpr std::uint32_t kWebView2RuntimeNotFound = 0x80070002;
// HRESULT_FROM_WIN32(ERROR_PRODUCT_UNINSTALLED): a runtime that was uninstalled, or is
// being repaired, leaves its registration behind: to the user it is just as missing.
inline constexpr std::uint32_t kWebView2RuntimeUninstalled = 0x80070645;

bool is_missing_runtime(std::uint32_t hresult) noexcept;

}  // namespace nimbra
