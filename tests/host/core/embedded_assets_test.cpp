// What the executable carries is exactly what is in the source tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

#include "core/brotli_decode.hpp"
#include "core/commands.hpp"
#include "core/config.hpp"
#include "core/embedded.hpp"
#include "test_files.hpp"

namespace nimbra {
namespace {

using testing::read_source_file;
using testing::source_path;

TEST(EmbeddedAssets, HoldThePageItsCompanionsAndEverySvgUnderAssets) {
  // The page, its scripts and stylesheet, plus each .svg found in src/assets, must be exactly the
  // set of embedded paths, with nothing missing and nothing extra.
  std::set<std::string> expected{"/index.html", "/numbers.js", "/metar.js", "/remarks.js", "/taf.js",
                                  "/magvar.js", "/airports.js", "/airports-table.js", "/styles.css", "/main.js"};
  for (const auto& entry : std::filesystem::directory_iterator(source_path("src/assets"))) {
    // Asset paths start with '/', and pictures sit under /assets/.
    if (entry.path().extension() == ".svg") expected.insert("/assets/" + entry.path().filename().string());
  }
  std::set<std::string> embedded;
  for (const Asset& asset : embedded::page_assets()) embedded.insert(std::string(asset.path));
  EXPECT_EQ(embedded, expected);
  // Ten listed files and two SVGs make twelve.
  EXPECT_EQ(expected.size(), 12u) << "two SVG pictures belong under src/assets";
}

// A script the page names but the build left out would be answered with the page itself.
TEST(EmbeddedAssets, HoldEveryScriptThePageLoads) {
  const std::string page = read_source_file("src/index.html");
  // Counts only tags written exactly as <script src="…"; the capture is the page-relative path.
  const std::regex script_tag(R"re(<script src="([^"]+)")re");
  int scripts = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), script_tag); it != std::sregex_iterator(); ++it) {
    ++scripts;
    // A script's asset path is its src with a leading slash.
    EXPECT_NE(find_asset(embedded::page_assets(), "/" + (*it)[1].str()), nullptr) << (*it)[1].str();
  }
  EXPECT_GT(scripts, 0) << "the page loads the decoders from files of their own";
}

TEST(EmbeddedAssets, DecompressToTheSourceFilesByteForByte) {
  for (const Asset& asset : embedded::page_assets()) {
    SCOPED_TRACE(asset.path);
    // Each asset is decoded with its recorded size and compared with the file of the same path
    // under src/.
    const auto decoded = brotli_decompress(asset.brotli, asset.size);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_TRUE(decoded.value() == read_source_file("src" + std::string(asset.path)))
        << "the build embeds a different " << asset.path << " than the one in src/";
  }
}

TEST(EmbeddedAssets, PageIsStoredCompressed) {
  const Asset& page = *find_asset(embedded::page_assets(), "/index.html");
  EXPECT_LT(page.brotli.size() * 2, page.size) << "quality-11 Brotli shrinks an HTML page well below half";
}

TEST(EmbeddedBridge, ScriptsAreTheFilesInHostBridge) {
  // The three bridge scripts are held as text and compared directly with their files under
  // host/bridge.
  EXPECT_EQ(std::string(embedded::bridge_page_script()), read_source_file("host/bridge/page.js"));
  EXPECT_EQ(std::string(embedded::bridge_world_script()), read_source_file("host/bridge/world.js"));
  EXPECT_EQ(std::string(embedded::bridge_webview2_script()), read_source_file("host/bridge/webview2.js"));
}

#ifndef _WIN32
// The GTK window's icon; Windows takes its icon from the executable's icon group.
TEST(EmbeddedIcon, HasOpaqueAndTransparentPixels) {
  // The pixels are RGBA, four bytes each, so the loop reads every fourth byte from index 3: the
  // alpha.
  const auto pixels = embedded::window_icon_rgba();
  std::size_t opaque = 0;
  std::size_t transparent = 0;
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    opaque += pixels[i] == 0xff;
    transparent += pixels[i] == 0x00;
  }
  // More than an eighth of the bytes means more than half the pixels must be fully opaque.
  EXPECT_GT(opaque, pixels.size() / 8) << "the picture must be visible";
  EXPECT_GT(transparent, 0u) << "the rounded corners are transparent";
}
#endif

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

using testing::read_source_file;

TEST(PageBackground, TheWindowShowsThePagesOwnBackgroundBeforeThePageHasDrawn) {
  const std::string page = read_source_file("src/index.html");
  // Finds the page's CSS :root rule, then the first --bg-color after it.
  const std::size_t root = page.find(":root {");
  ASSERT_NE(root, std::string::npos);
  const std::size_t entry = page.find("--bg-color: #", root);
  ASSERT_NE(entry, std::string::npos);
  // 13 is the length of "--bg-color: #", so the next six characters are the hex colour.
  const std::string colour = page.substr(entry + 13, 6);
  // The colour is read as base 16 and compared with the background the window shows before the
  // page draws.
  EXPECT_EQ(std::stoul(colour, nullptr, 16), kAppConfig.page_background) << "the page's --bg-color is #" << colour;
}

}  // namespace
}  // namespace nimbra
