// UTF-8 (the core's text) to and from UTF-16 (the Windows API's text).
#pragma once

#include <string>
#include <string_view>

namespace nimbra::win32 {

// Invalid sequences become U+FFFD in either direction; nothing throws for bad input.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace nimbra::win32
