// The core's HTTP GET (core/http.hpp) over WinHTTP.
#pragma once

#include <string_view>

#include "core/http.hpp"

namespace nimbra::win32 {

// A GET that identifies itself as `user_agent` and goes through the system's proxy. Each
// request runs on a worker thread of its own, which owns its WinHTTP handles, and answers
// on the thread that made this function (which must run a message loop), through a
// message-only window. A request there past its time, or cancelled, is answered at once
// and abandoned: its worker ends by itself. Redirects are not followed. Requests still
// running when the last copy of the function goes are dropped unanswered: their `done`
// is destroyed on that thread, never called.
HttpGet make_http_get(std::string_view user_agent);

}  // namespace nimbra::win32
