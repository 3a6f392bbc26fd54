// The core's HTTP GET (core/http.hpp) over libsoup 3, on the GLib main loop.
#pragma once

#include <string_view>

#include "core/http.hpp"

namespace nimbra::gtk {

// A GET on a session of its own that identifies itself as `user_agent`. Every request
// answers on the main loop's thread; the session lives as long as any copy of the
// function or any request still running. The time limit runs from the moment libsoup
// sends the request (it queues requests beyond a few per host), the overall limit from
// the call.
HttpGet make_http_get(std::string_view user_agent);

}  // namespace nimbra::gtk
