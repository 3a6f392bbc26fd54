// What the host tells the user when the system web view is not installed: the texts of
// the "Error" dialog, shown before the process ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace nimbra {

struct MissingRuntimeNotice {
  std::string_view title;
  std::string_view headline;       // first paragraph
  std::string_view link_lead;      // the second paragraph, up to the link
  std::string_view link;           // where the runtime can be downloaded
  std::string_view closing;        // last paragraph
};

inline constexpr MissingRuntimeNotice kWebView2MissingNotice{
    .title = "Error",
    .headline = "Could not find the WebView2 Runtime.",
    .link_lead = "Make sure it is installed or download it from ",
    .link = "https://developer.microsoft.com/microsoft-edge/webview2/",
    .closing = "You may have it installed on another user account, but it is not available for this one.",
};

inline constexpr MissingRuntimeNotice kWebKitGtkMissingNotice{
    .title = "Error",
    .headline = "Could not find the WebKitGTK Runtime.",
    .link_lead = "Make sure it is installed or download it from ",
    .link = "https://webkitgtk.org/",
    .closing = "You may have it installed on another user account, but it is not available for this one.",
};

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
