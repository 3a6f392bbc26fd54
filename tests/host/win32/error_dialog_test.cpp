/*
 * Tests build_missing_runtime_dialog, which fills a TaskDialogSettings for the missing WebView2
 * notice. The fixture builds the dialog with an opener that records every URI it is asked to open.
 * notify then calls the dialog's pfCallback directly, as the task dialog would, passing the link
 * in lParam. The tests check the fixed TASKDIALOGCONFIG fields and that a hyperlink click opens
 * only the notice's own link. They also check that an opener that throws never escapes the
 * callback.
 */
#include "platform/win32/error_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nimbra::win32 {
namespace {

class MissingRuntimeDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The opener captures this, so each URI the callback passes on lands in opened for the test to
    // inspect.
    build_missing_runtime_dialog(dialog, kWebView2MissingNotice, nullptr,
                                 [this](const wchar_t* uri) { opened.emplace_back(uri); });
  }
  HRESULT notify(UINT notification, const wchar_t* link) {
    // The link travels as LPARAM, as TDN_HYPERLINK_CLICKED carries it, and lpCallbackData is
    // handed back so the callback can reach the state the builder stored.
    return dialog.config.pfCallback(nullptr, notification, 0, reinterpret_cast<LPARAM>(link),
                                  dialog.config.lpCallbackData);
  }

  TaskDialogSettings dialog;
  std::vector<std::wstring> opened;
};

TEST_F(MissingRuntimeDialog, TitleTextIconAndButton) {
  const TASKDIALOGCONFIG& config = dialog.config;
  EXPECT_EQ(config.cbSize, sizeof(TASKDIALOGCONFIG));
  EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Error");
  EXPECT_EQ(config.pszMainIcon, TD_ERROR_ICON);
  EXPECT_EQ(config.dwCommonButtons, TDCBF_OK_BUTTON);
  EXPECT_EQ(config.nDefaultButton, IDOK);
  EXPECT_EQ(config.cButtons, 0u);
  // No main instruction and no custom buttons: the whole message is in pszContent, and the only
  // button is the common OK, which is also the default.
  EXPECT_EQ(config.pszMainInstruction, nullptr);
  EXPECT_EQ(std::wstring(config.pszContent),
            L"Could not find the WebView2 Runtime.\n\n"
            L"Make sure it is installed or download it from "
            L"<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
            L"https://developer.microsoft.com/microsoft-edge/webview2/</a>\n\n"
            L"You may have it installed on another user account, but it is not available for this one.");
  EXPECT_TRUE(config.dwFlags & TDF_ENABLE_HYPERLINKS);
  EXPECT_TRUE(config.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION) << "Esc and the close button dismiss it too";
}

TEST_F(MissingRuntimeDialog, ClickOnTheLinkOpensItAndNothingElse) {
  // Of these four notifications only the first is a click on the notice's own link. The file URI,
  // the null link and the button click carrying the same URL all return S_OK without opening
  // anything, so exactly one URI is recorded.
  EXPECT_EQ(notify(TDN_HYPERLINK_CLICKED, L"https://developer.microsoft.com/microsoft-edge/webview2/"), S_OK);
  EXPECT_EQ(notify(TDN_HYPERLINK_CLICKED, L"file:///C:/Windows/System32/calc.exe"), S_OK);
  EXPECT_EQ(notify(TDN_HYPERLINK_CLICKED, nullptr), S_OK);
  EXPECT_EQ(notify(TDN_BUTTON_CLICKED, L"https://developer.microsoft.com/microsoft-edge/webview2/"), S_OK);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], L"https://developer.microsoft.com/microsoft-edge/webview2/");
}

TEST_F(MissingRuntimeDialog, OpenerThatThrowsDoesNotEscapeTheDialog) {
  // Rebuilds the same dialog over the fixture's one with an opener that throws; the callback must
  // still answer S_OK to the dialog.
  build_missing_runtime_dialog(dialog, kWebView2MissingNotice, nullptr,
                               [](const wchar_t*) { throw std::runtime_error("no shell"); });
  EXPECT_EQ(notify(TDN_HYPERLINK_CLICKED, L"https://developer.microsoft.com/microsoft-edge/webview2/"), S_OK);
}

}  // namespace
}  // namespace nimbra::win32
