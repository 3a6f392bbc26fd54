/*
 * Checks the core's asset router against the embedded page assets and against hand-made broken
 * tables. The table-driven test requires every path, including empty, encoded, malformed,
 * traversal and very long ones, to return 200 with either the named asset or the page. Bodies are
 * compared byte for byte with the files under src/. The BrokenTables fixture builds small tables
 * from real assets, so that a missing page or data that cannot be decompressed shows the 500 path.
 */
#include "core/asset_router.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/embedded.hpp"
#include "test_files.hpp"

namespace nimbra {
namespace {

using testing::read_source_file;

// A path to serve, and the source file and media type that must come back for it.
struct Case {
  std::string path;
  std::string_view served;  // the file of src/ whose bytes come back
  std::string_view media_type;
};

TEST(AssetRouter, AnswersEachPathWithItsAssetOrThePage) {
  // Covers the path to an asset with or without a query or fragment, percent-encoded names, and
  // paths that name nothing, which all fall back to index.html.
  const std::array<Case, 29> cases{{
      {"", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"/index.html", "index.html", "text/html"},
      {"index.html", "index.html", "text/html"},
      {"/index.html?theme=light", "index.html", "text/html"},
      {"/index.html#results", "index.html", "text/html"},
      {"/?x=1#y", "index.html", "text/html"},
      {"?only=query", "index.html", "text/html"},
      {"#only-fragment", "index.html", "text/html"},
      {"/styles.css", "styles.css", "text/css"},
      {"/styles.css?v=2#top", "styles.css", "text/css"},
      {"/main.js", "main.js", "text/javascript"},
      {"/main.js#anything", "main.js", "text/javascript"},
      {"/assets/nimbra.svg", "assets/nimbra.svg", "image/svg+xml"},
      {"/assets/korvath.svg?size=large", "assets/korvath.svg", "image/svg+xml"},
      // Percent-encoding names the same path.
      {"/styles%2Ecss", "styles.css", "text/css"},
      {"/%61ssets/nimbra%2esvg", "assets/nimbra.svg", "image/svg+xml"},
      // Whatever names no asset gets the page, however deep or odd.
      {"/missing.js", "index.html", "text/html"},
      {"/no/such/folder/deep/below/the/root/page.css", "index.html", "text/html"},
      {"/assets/", "index.html", "text/html"},
      {"/assets", "index.html", "text/html"},
      {"/STYLES.CSS", "index.html", "text/html"},
      {"/../styles.css", "index.html", "text/html"},
      {"/assets/../../../etc/passwd", "index.html", "text/html"},
      {"/styles.css%", "index.html", "text/html"},
      {"/%zz/main.js", "index.html", "text/html"},
      {"/styles.css%00", "index.html", "text/html"},
      {std::string("/styles.css\0.js", 15), "index.html", "text/html"},
      {"/" + std::string(100000, 'a') + ".css", "index.html", "text/html"},
  }};
  // Each case is checked independently, so one failing path does not hide the others.
  for (const Case& c : cases) {
    // The trace is cut to 80 characters so the 100000-character case stays readable in failure
    // output.
    SCOPED_TRACE(c.path.size() > 80 ? c.path.substr(0, 80) + "..." : c.path);
    const AssetResponse response = serve_asset(c.path, embedded::page_assets());
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.media_type, c.media_type);
    EXPECT_EQ(response.body, read_source_file(std::filesystem::path("src") / c.served));
  }
}

// Empty source files must come back as empty bodies and not fall back to the page.
TEST(AssetRouter, EmptyCompanionsAreServedEmpty) {
  EXPECT_EQ(serve_asset("/styles.css", embedded::page_assets()).body, "");
  EXPECT_EQ(serve_asset("/main.js", embedded::page_assets()).body, "");
}

// The type depends only on the extension. "/html" has none, so it gets the generic binary type.
TEST(AssetRouter, MediaTypesFollowTheExtension) {
  EXPECT_EQ(media_type_for("/index.html"), "text/html");
  EXPECT_EQ(media_type_for("/a/b.css"), "text/css");
  EXPECT_EQ(media_type_for("/main.js"), "text/javascript");
  EXPECT_EQ(media_type_for("/assets/x.svg"), "image/svg+xml");
  EXPECT_EQ(media_type_for("/data.bin"), "application/octet-stream");
  EXPECT_EQ(media_type_for("/html"), "application/octet-stream");
}

// Tables built around one real asset to reach the failures the real table cannot show.
class BrokenTables : public ::testing::Test {
 protected:
  // Fixture members reference entries in the static embedded table, so copies of them in test
  // tables share its data.
  const Asset& styles = *find_asset(embedded::page_assets(), "/styles.css");
  const Asset& page = *find_asset(embedded::page_assets(), "/index.html");
  static constexpr std::array<std::uint8_t, 4> kGarbage{0xff, 0x00, 0xff, 0x00};
};

// A table of styles alone: the fallback for "/" finds no page, so the 500 names the missing
// /index.html.
TEST_F(BrokenTables, MissingPageIsA500InPlainText) {
  const std::array<Asset, 1> assets{styles};
  const AssetResponse response = serve_asset("/", assets);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.media_type, "text/plain");
  EXPECT_NE(response.body.find("/index.html"), std::string::npos) << response.body;
  // An asset that is there is still served.
  EXPECT_EQ(serve_asset("/styles.css", assets).status, 200);
}

// The garbage bytes stand in for compressed data under the page's real size. Every path that
// reaches the page, including an unknown one, must report the decompression failure.
TEST_F(BrokenTables, PageThatCannotBeDecompressedIsA500WithTheReason) {
  const std::array<Asset, 2> assets{{{"/index.html", kGarbage, page.size}, styles}};
  for (const char* path : {"/", "/index.html", "/unknown/path"}) {
    SCOPED_TRACE(path);
    const AssetResponse response = serve_asset(path, assets);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.media_type, "text/plain");
    EXPECT_NE(response.body.find("cannot decompress /index.html"), std::string::npos) << response.body;
  }
}

// The styles file is empty, so its real compressed bytes with a declared size of 10 cannot
// decompress to the expected length, which gives a 500 naming the asset.
TEST_F(BrokenTables, AnyAssetThatCannotBeDecompressedIsA500) {
  const std::array<Asset, 2> wrong_size{{page, {"/styles.css", styles.brotli, 10}}};
  const AssetResponse response = serve_asset("/styles.css", wrong_size);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.media_type, "text/plain");
  EXPECT_NE(response.body.find("/styles.css"), std::string::npos) << response.body;
}

}  // namespace
}  // namespace nimbra
