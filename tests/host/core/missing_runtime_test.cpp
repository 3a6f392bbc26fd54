#include "core/missing_runtime.hpp"

#include <gtest/gtest.h>

#include "core/navigation_policy.hpp"

namespace nimbra {
namespace {

TEST(MissingRuntimeNotice, TextIsThreeParagraphsWithTheLinkInTheSecond) {
  EXPECT_EQ(kWebView2MissingNotice.title, "Error");
  EXPECT_EQ(notice_text_with_link_markup(kWebView2MissingNotice),
            "Could not find the WebView2 Runtime.\n\n"
            "Make sure it is installed or download it from "
            "<a href=\"https://developer.microsoft.com/microsoft-edge/webview2/\">"
            "https://developer.microsoft.com/microsoft-edge/webview2/</a>\n\n"
            "You may have it installed on another user account, but it is not available for this one.");
}

TEST(MissingRuntimeNotice, LinkIsAWebLinkWithNothingToEscape) {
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
