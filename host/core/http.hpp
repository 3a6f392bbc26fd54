// The one network operation the core asks of a platform: an HTTP GET with time limits
// and a size limit, answered later through a callback, which the caller may cancel or
// hurry while it runs. GTK supplies it with libsoup, Windows with WinHTTP; the core
// decides what to ask for and what an answer means.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace nimbra {

struct HttpRequest {
  std::string url;
  // From sending the request to the last byte. A platform that queues requests (libsoup
  // keeps a few connections per host) starts this clock when the request leaves the queue.
  std::chrono::milliseconds time_limit;
  std::chrono::milliseconds overall_limit;  // from the call to the last byte, queueing included
  std::size_t size_limit;                   // most bytes of body taken; a longer body is too_large
};

struct HttpResult {
  enum class Outcome {
    answered,     // a status line arrived, and a body of at most size_limit bytes
    timed_out,    // a time limit passed before the exchange ended
    too_large,    // the body (announced or received) exceeded size_limit
    unreachable,  // no answer: no network, name or TLS failure, refused or broken connection
    incomplete,   // the status line arrived, then the body broke off
    cancelled,    // the caller cancelled the request
  };
  Outcome outcome = Outcome::unreachable;
  int status = 0;     // the HTTP status, when answered
  std::string body;   // the body as received, when answered
  std::string error;  // the platform's description, when unreachable or incomplete (diagnostics only)
};

using HttpDone = std::function<void(HttpResult)>;

// What the caller may do with a request under way; both are safe to call at any time,
// also after the answer, when they do nothing. Called on the thread of the command channel.
struct HttpCall {
  // Stops the exchange: `done` is answered with `cancelled` (at once or soon) unless it
  // was answered already.
  std::function<void()> cancel;
  // The answer must come within `left` from now (never later than the limits allow
  // already): past that, `done` is answered with `timed_out`.
  std::function<void(std::chrono::milliseconds left)> hurry;
};

// Starts a GET. The platform calls `done` exactly once, on the thread that runs the
// command channel (the UI thread), possibly before the call returns. The request
// follows no redirects: the core names the one service it may talk to.
using HttpGet = std::function<HttpCall(HttpRequest request, HttpDone done)>;

}  // namespace nimbra
