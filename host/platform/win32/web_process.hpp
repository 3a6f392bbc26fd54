// WebView2's kinds of process failure, in the core's terms (core/web_process.hpp) and in words.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <string>

#include "core/web_process.hpp"

namespace nimbra::win32 {

WebProcessFailure web_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
// The failure's description, for the dialog and stderr.
std::string describe_process_failure(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

}  // namespace nimbra::win32
