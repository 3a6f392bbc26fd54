// The one network operation the core asks of a platform: an HTTP GET with a time limit
// and a size limit, answered later through a callback. GTK supplies it with libsoup,
// Windows with WinHTTP; the core decides what to ask for and what an answer means.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace nimbra {

struct HttpRequest {
  std::string url;
  std::chrono::milliseconds time_limit;  // for the whole exchange, from sending to the last byte
  std::size_t size_limit;                // most bytes of body taken; a longer body is too_large
};

struct HttpResult {
  enum class Outcome {
    answered,     // a status line arrived, and a body of at most size_limit bytes
    timed_out,    // time_limit passed before the exchange ended
    too_large,    // the body (announced or received) exceeded size_limit
    unreachable,  // no answer: no network, name or TLS failure, refused or broken connection
  };
  Outcome outcome = Outcome::unreachable;
  int status = 0;     // the HTTP status, when answered
  std::string body;   // the body as received, when answered
  std::string error;  // the platform's description, when unreachable (for diagnostics only)
};

using HttpDone = std::function<void(HttpResult)>;

// Starts a GET. The platform calls `done` exactly once, on the thread that runs the
// command channel (the UI thread), possibly before the call returns. The request
// follows no redirects: the core names the one service it may talk to.
using HttpGet = std::function<void(HttpRequest request, HttpDone done)>;

}  // namespace nimbra
