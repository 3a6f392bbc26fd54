#include "core/asset_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "core/embedded.hpp"
#include "test_files.hpp"

namespace nimbra {
namespace {

using testing::read_source_file;

struct Case {
  std::string path;
  std::string_view served;  // the file of src/ whose bytes come back
  std::string_view media_type;
};

// The router answers the case's path with 200 and the whole source file it names.
void expect_served(const Case& c) {
  SCOPED_TRACE(c.path.size() > 80 ? c.path.substr(0, 80) + "..." : c.path);
  const AssetResponse response = serve_asset(c.path, embedded::page_assets());
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.media_type, c.media_type);
  EXPECT_EQ(response.body, read_source_file(std::filesystem::path("src") / c.served));
}

TEST(AssetRouter, AnswersEachPathWithItsAssetOrThePage) {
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
  for (const Case& c : cases) expect_served(c);
}

// What a hostile or broken request may hold: encodings of "/", "." and NUL, escapes that
// are cut short or doubled, dot segments, other schemes, queries and fragments. Each one
// gets its asset or the page; nothing is read from anywhere but the table.
TEST(AssetRouter, HostilePathsGetTheirAssetOrThePage) {
  const std::string escaped_a_million_times = [] {
    std::string path = "/";
    for (int i = 0; i < 1'000'000; ++i) path += "%41";
    return path;
  }();
  const std::array<Case, 33> cases{{
      // An encoded "/" or "." names the same path as the plain one: still only the table.
      {"/assets%2Fnimbra.svg", "assets/nimbra.svg", "image/svg+xml"},
      {"%2Fstyles.css", "styles.css", "text/css"},
      {"/%2e%2e/styles.css", "index.html", "text/html"},
      {"/%2E%2E%2F%2E%2E%2Fetc%2Fpasswd", "index.html", "text/html"},
      {"/..%2f..%2fstyles.css", "index.html", "text/html"},
      // Decoded once: a doubled escape stays an escape.
      {"/styles%252Ecss", "index.html", "text/html"},
      {"/%252e%252e/styles.css", "index.html", "text/html"},
      // An encoded "?" or "#" is part of the path, not a query or fragment.
      {"/styles.css%3Fv=1", "index.html", "text/html"},
      {"/styles.css%23top", "index.html", "text/html"},
      // Escapes cut short or not hexadecimal.
      {"/styles.css%2", "index.html", "text/html"},
      {"/styles.css%2G", "index.html", "text/html"},
      {"/%", "index.html", "text/html"},
      {"/%%32%45", "index.html", "text/html"},
      // Encoded and raw NUL, before and after a name.
      {"/%00/../styles.css", "index.html", "text/html"},
      {std::string("/\0styles.css", 12), "index.html", "text/html"},
      {std::string("/styles.css\0", 12), "index.html", "text/html"},
      // Dot segments and doubled slashes are not folded away.
      {"/./styles.css", "index.html", "text/html"},
      {"//styles.css", "index.html", "text/html"},
      {"/assets//nimbra.svg", "index.html", "text/html"},
      {"\\styles.css", "index.html", "text/html"},
      // Other schemes and whole URIs given as a path.
      {"nimbra://app/styles.css", "index.html", "text/html"},
      {"http://example.com/styles.css", "index.html", "text/html"},
      {"file:///etc/passwd", "index.html", "text/html"},
      {"javascript:alert(1)", "index.html", "text/html"},
      {"data:text/css,body{}", "index.html", "text/html"},
      // Queries and fragments, however odd, are left out before the lookup.
      {"/styles.css?#", "styles.css", "text/css"},
      {"/styles.css#?x=%00", "styles.css", "text/css"},
      {"/main.js??a=%zz&b=\xff", "main.js", "text/javascript"},
      {"/assets/korvath.svg?" + std::string(1'000'000, '%'), "assets/korvath.svg", "image/svg+xml"},
      {"?/styles.css", "index.html", "text/html"},
      // Very long paths, plain and escaped.
      {escaped_a_million_times, "index.html", "text/html"},
      {std::string(1'000'000, '/'), "index.html", "text/html"},
      {"/" + std::string(1'000'000, '.') + "/styles.css", "index.html", "text/html"},
  }};
  for (const Case& c : cases) expect_served(c);
}

// Random paths built from the pieces that matter to the router, a few thousand of them:
// each answer is one of the table's assets, whole and with its own type.
TEST(AssetRouter, RandomPathsAlwaysGetAWholeAssetWithItsType) {
  struct Known {
    std::string_view media_type;
    std::string body;
  };
  std::vector<Known> known;
  for (const Asset& asset : embedded::page_assets()) {
    const std::filesystem::path file = std::filesystem::path("src") / asset.path.substr(1);
    known.push_back({media_type_for(asset.path), read_source_file(file)});
  }
  const std::array<std::string_view, 24> pieces{
      "/",   "%2F", "%2f", ".",   "%2E", "%2e", "%",          "%0",         "%00",     "?",      "#",          "\\",
      "..",  "%25", "%3F", "%23", ":",   "@",   "index.html", "styles.css", "main.js", "assets", "nimbra.svg", "\xff"};
  std::mt19937 random(20240611);  // fixed: a failure repeats
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 12);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 3000; ++round) {
    std::string path;
    for (int n = length(random); n > 0; --n) path += pieces[pick(random)];
    if (round % 5 == 0) {
      path.insert(path.begin() + static_cast<std::ptrdiff_t>(path.size() / 2), static_cast<char>(byte(random)));
    }
    SCOPED_TRACE(path);
    const AssetResponse response = serve_asset(path, embedded::page_assets());
    ASSERT_EQ(response.status, 200);
    const bool matches = std::any_of(known.begin(), known.end(), [&](const Known& k) {
      return k.media_type == response.media_type && k.body == response.body;
    });
    ASSERT_TRUE(matches) << "served " << response.body.size() << " bytes as " << response.media_type;
  }
}

TEST(AssetRouter, EmptyCompanionsAreServedEmpty) {
  EXPECT_EQ(serve_asset("/styles.css", embedded::page_assets()).body, "");
  EXPECT_EQ(serve_asset("/main.js", embedded::page_assets()).body, "");
}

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
  const Asset& styles = *find_asset(embedded::page_assets(), "/styles.css");
  const Asset& page = *find_asset(embedded::page_assets(), "/index.html");
  static constexpr std::array<std::uint8_t, 4> kGarbage{0xff, 0x00, 0xff, 0x00};
};

TEST_F(BrokenTables, MissingPageIsA500InPlainText) {
  const std::array<Asset, 1> assets{styles};
  const AssetResponse response = serve_asset("/", assets);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.media_type, "text/plain");
  EXPECT_NE(response.body.find("/index.html"), std::string::npos) << response.body;
  // An asset that is there is still served.
  EXPECT_EQ(serve_asset("/styles.css", assets).status, 200);
}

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

TEST_F(BrokenTables, AnyAssetThatCannotBeDecompressedIsA500) {
  const std::array<Asset, 2> wrong_size{{page, {"/styles.css", styles.brotli, 10}}};
  const AssetResponse response = serve_asset("/styles.css", wrong_size);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.media_type, "text/plain");
  EXPECT_NE(response.body.find("/styles.css"), std::string::npos) << response.body;
}

}  // namespace
}  // namespace nimbra
