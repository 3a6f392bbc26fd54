// Descriptions of Windows error codes for the messages that reach main.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace nimbra::win32 {

// "what: the system's text for the code (0x80070002)".
std::string describe_failure(std::string_view what, HRESULT result);

// The same for GetLastError() after a failed call.
std::string describe_last_error(std::string_view what);

}  // namespace nimbra::win32
