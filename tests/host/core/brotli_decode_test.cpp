/*
 * Tests brotli_decompress against damaged copies of the real compressed page taken from the
 * embedded assets. The fixture copies the page's Brotli bytes so each test can cut, extend or
 * replace them. It passes the recorded uncompressed size, which the output must match exactly.
 * Failures come back as error results carrying a message.
 */
#include "core/brotli_decode.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/embedded.hpp"

namespace nimbra {
namespace {

// Damaged copies of the real compressed page.
class BrotliDecode : public ::testing::Test {
 protected:
  // The page's asset record, which holds its compressed bytes and its recorded decompressed size.
  const Asset& page = *find_asset(embedded::page_assets(), "/index.html");
  // A mutable copy, so each test damages its own bytes.
  std::vector<std::uint8_t> bytes{page.brotli.begin(), page.brotli.end()};
};

TEST_F(BrotliDecode, IntactStreamDecodes) {
  const auto decoded = brotli_decompress(bytes, page.size);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().size(), page.size);
}

TEST_F(BrotliDecode, TruncatedStreamIsRefused) {
  // Keeps 0 bytes, 1 byte, half the stream, or all but the last byte; each leaves the stream
  // incomplete.
  for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(keep);
    const auto decoded = brotli_decompress(std::span(bytes).first(keep), page.size);
    ASSERT_FALSE(decoded);
    EXPECT_FALSE(decoded.error().empty());
  }
}

TEST_F(BrotliDecode, TrailingBytesAreRefused) {
  // One extra byte after a complete stream must be refused, not ignored.
  bytes.push_back(0x00);
  const auto decoded = brotli_decompress(bytes, page.size);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("after the end"), std::string::npos) << decoded.error();
}

TEST_F(BrotliDecode, SizeOtherThanRecordedIsRefused) {
  EXPECT_FALSE(brotli_decompress(bytes, page.size - 1));
  EXPECT_FALSE(brotli_decompress(bytes, page.size + 1));
  // Zero is refused as well, so it does not stand for an unknown size.
  EXPECT_FALSE(brotli_decompress(bytes, 0));
}

TEST_F(BrotliDecode, CorruptStreamIsRefusedWithTheDecodersReason) {
  // 64 bytes of 0xff are not a valid stream; the error must carry the decoder's own wording.
  const std::vector<std::uint8_t> garbage(64, 0xff);
  const auto decoded = brotli_decompress(garbage, page.size);
  ASSERT_FALSE(decoded);
  EXPECT_NE(decoded.error().find("corrupt Brotli data"), std::string::npos) << decoded.error();
}

}  // namespace
}  // namespace nimbra
