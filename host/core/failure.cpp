/*
 * Builds Failure records and turns them into dialog text. The kind chooses between wording for a
 * start that never completed and wording for a run that had to stop. The cause picks the headline,
 * and the description supplies the details. The missing-runtime notice is joined into one text
 * with link markup.
 */
#include "core/failure.hpp"

#include <utility>

namespace nimbra {
namespace {

std::string_view headline(const Failure& failure) {
  // Any kind other than run_failed counts as a start, so setup_failed gets the "could not start"
  // wording.
  const bool starting = failure.kind != RunOutcome::Kind::run_failed;
  switch (failure.cause) {
    case FailureCause::runtime_missing:
      return "nimbra could not find its web engine.";
    case FailureCause::web_view:
      return starting ? "nimbra could not start its web view." : "nimbra had to stop: its web view failed.";
    case FailureCause::start_timeout:
      return "nimbra's web view did not start in time.";
    case FailureCause::page:
      return "nimbra could not load its page.";
    case FailureCause::web_process:
      return starting ? "nimbra's web view stopped before the page was shown."
                      : "nimbra had to stop: its web view stopped working.";
    case FailureCause::internal:
      // The internal cause leaves the switch and takes the general sentences.
      break;
  }
  return starting ? "nimbra could not start." : "nimbra had to stop because of an error.";
}

}  // namespace

Failure start_failure(FailureCause cause, std::string description) {
  return {RunOutcome::Kind::setup_failed, cause, std::move(description)};
}

Failure run_failure(FailureCause cause, std::string description) {
  return {RunOutcome::Kind::run_failed, cause, std::move(description)};
}

std::string start_timeout_description(std::chrono::milliseconds limit) {
  const auto count = limit.count();
  // For example, 60000 gives "60 s" and 1500 gives "1500 ms".
  const std::string amount = count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
  return "the page was not shown within " + amount;
}

FailureNotice failure_notice(const Failure& failure) {
  std::string details = failure.description.empty() ? std::string("No further description is available.")
                                                     : failure.description;
  // The descriptions are clauses ("cannot load ..."): in a dialog they open a sentence.
  if (details[0] >= 'a' && details[0] <= 'z') details[0] = static_cast<char>(details[0] - 'a' + 'A');
  return {.title = "Error", .headline = headline(failure), .details = std::move(details)};
}

std::string notice_text_with_link_markup(const MissingRuntimeNotice& notice) {
  std::string text;
  text.append(notice.headline).append("\n\n").append(notice.link_lead);
  // The link goes into the markup as it stands, both as the href and as the visible text.
  text.append("<a href=\"").append(notice.link).append("\">").append(notice.link).append("</a>");
  text.append("\n\n").append(notice.closing);
  return text;
}

bool is_missing_runtime(std::uint32_t hresult) noexcept {
  return hresult == kWebView2RuntimeNotFound || hresult == kWebView2RuntimeUninstalled;
}

}  // namespace nimbra
