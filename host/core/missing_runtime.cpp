/*
 * Joins a notice's paragraphs into one dialog text with the link marked up, and tells whether a
 * WebView2 loader result means no usable runtime.
 */
#include "core/missing_runtime.hpp"

namespace nimbra {

std::string notice_text_with_link_markup(const MissingRuntimeNotice& notice) {
  std::string text;
  text.append(notice.headline).append("\n\n").append(notice.link_lead);
  text.append("<a href=\"").append(notice.link).append("\">").append(notice.link).append("</a>");
  text.append("\n\n").append(notice.closing);
  return text;
}

bool is_missing_runtime(std::uint32_t hresult) noexcept {
  return hresult == kWebView2RuntimeNotFound || hresult == kWebView2RuntimeUninstalled;
}

}  // namespace nimbra
