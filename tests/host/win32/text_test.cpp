/*
 * Checks that widen and narrow round-trip empty, ASCII, multi-byte and embedded-NUL text, and that
 * broken input on either side becomes U+FFFD replacement characters.
 */
#include "platform/win32/text.hpp"

#include <gtest/gtest.h>

namespace nimbra::win32 {
namespace {

TEST(Text, RoundTripsUtf8ThroughUtf16) {
  for (const std::string& text : {std::string(), std::string("nimbra"), std::string("\xC3\xA9t\xC3\xA9 \xE2\x9C\x88"),
                                 std::string("\xF0\x9F\x8C\xA7 rain"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(text);
    // Each case is compared after a full round trip, so any loss in either direction shows up as a
    // mismatch.
    EXPECT_EQ(narrow(widen(text)), text);
  }
  EXPECT_EQ(widen("\xF0\x9F\x8C\xA7"), std::wstring(L"\xD83C\xDF27")) << "a surrogate pair";
}

TEST(Text, BrokenInputBecomesReplacementCharacters) {
  // The invalid byte becomes one replacement character, and the bytes around it are kept.
  EXPECT_EQ(widen("a\xFF" "b"), std::wstring(L"a\xFFFD" L"b"));
  EXPECT_EQ(narrow(std::wstring(L"a\xD800" L"b")), "a\xEF\xBF\xBD" "b");  // a lone surrogate
}

}  // namespace
}  // namespace nimbra::win32
