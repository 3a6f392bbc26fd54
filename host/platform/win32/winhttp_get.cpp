/*
 * Runs HTTP GET requests with WinHTTP, one detached worker thread per call, and delivers each
 * result on the thread that created the client. Client::get registers the callback under a fresh
 * call number, arms a window timer with that number, and starts the worker, which runs fetch. The
 * worker posts its Completion to a message-only window; window_procedure then calls settle, and
 * whichever of completion and timer arrives first answers the call. Exchange is the state shared
 * between a worker and the waiting thread: closing its request handle is how a timed-out or
 * abandoned fetch is cut short. Target lets workers post only while the window exists.
 */
#include "platform/win32/winhttp_get.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/errors.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

using Clock = std::chrono::steady_clock;
// The message that carries a worker's Completion pointer in lParam.
constexpr UINT kCompletedMessage = WM_APP + 2;
constexpr const wchar_t* kWindowClass = L"nimbra-http";

struct InternetClose {
  void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using InternetPtr = std::unique_ptr<void, InternetClose>;

// Builds a result with no status or body, for every outcome except answered.
HttpResult failed(HttpResult::Outcome outcome, std::string error = {}) {
  HttpResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

// The last WinHTTP call's failure: a time-out, or no answer at all.
HttpResult from_last_error(std::string_view what) {
  // Must run right after the failing WinHTTP call. In `return from_last_error(...)` it is
  // evaluated before the handles' destructors run, so their closing cannot overwrite the error
  // code.
  if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return failed(HttpResult::Outcome::timed_out);
  return failed(HttpResult::Outcome::unreachable, describe_last_error(what));
}

// Converts the time left into milliseconds for WinHTTP. A deadline already passed gives 1, never 0
// or less, and anything beyond INT_MAX is capped. For example, 250 ms left gives 250, and a
// deadline 5 ms ago gives 1.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 1 : static_cast<int>(std::min<long long>(left, 0x7fffffff));
}

// The request handle of one exchange, shared between its worker and the thread that
// waits for it: closing the handle there is how a request past its time is stopped
// (WinHTTP's own time-outs do not cover every phase everywhere).
struct Exchange {
  // Guards `request` and `stopped` against the worker and the waiting thread acting at once.
  std::mutex mutex;
  HINTERNET request = nullptr;
  bool stopped = false;

  // The worker's handle, once opened; false when the exchange was stopped meanwhile.
  bool adopt(HINTERNET handle) {
    const std::lock_guard lock(mutex);
    if (stopped) {
      WinHttpCloseHandle(handle);
      return false;
    }
    request = handle;
    return true;
  }
  // Called from the client's thread on a time-out or shutdown. It closes the handle so the
  // worker's blocked WinHTTP call fails, and it marks the state so a handle adopted later is
  // closed at once.
  void stop() {
    const std::lock_guard lock(mutex);
    stopped = true;
    if (request) WinHttpCloseHandle(std::exchange(request, nullptr));
  }
  // Called by the worker as fetch leaves, by any path. Because both finish and stop clear
  // `request` under the lock, the handle is closed exactly once.
  void finish() {
    const std::lock_guard lock(mutex);
    if (request) WinHttpCloseHandle(std::exchange(request, nullptr));
  }
};

// One exchange, start to end, on a worker thread.
HttpResult fetch(const HttpRequest& request, const std::wstring& user_agent, Exchange& exchange_state) {
  // The deadline is measured from the worker's start, while the client's timer counts from get, so
  // the timer normally fires first.
  const auto deadline = Clock::now() + request.time_limit;
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 asks WinHttpCrackUrl to point into `url` instead of copying, so the pieces are
  // copied into strings right away while `url` is alive.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return from_last_error("not a URL: " + request.url);
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return failed(HttpResult::Outcome::unreachable, "not an http(s) URL: " + request.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // WinHTTP's configured proxy, if any; no automatic proxy discovery, which would send
  // name lookups (WPAD) to the network before every request.
  InternetPtr session{WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0)};
  if (!session) return from_last_error("cannot open a WinHTTP session");
  // All four WinHTTP time-outs get the time left at this moment, so slow resolving, connecting,
  // sending or receiving each stops by about the deadline.
  const int limit = remaining_ms(deadline);
  WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);

  InternetPtr connection{WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0)};
  if (!connection) return from_last_error("cannot connect to " + request.url);
  const HINTERNET opened = WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                              WINHTTP_DEFAULT_ACCEPT_TYPES,
                                              parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!opened) return from_last_error("cannot open the request for " + request.url);
  // If the client stopped the exchange before the handle existed, adopt has already closed it, and
  // the call counts as timed out.
  if (!exchange_state.adopt(opened)) return failed(HttpResult::Outcome::timed_out);
  // Its destructor calls finish on every return below, so the request handle never outlives fetch.
  struct Finish {
    Exchange& state;
    ~Finish() { state.finish(); }
  } finish{exchange_state};
  // Once the waiting thread has stopped the exchange, every call on it fails at once.
  const HINTERNET exchange = opened;
  // With redirects off, a 3xx comes back as an answered result with that status instead of being
  // followed.
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);

  if (!WinHttpSendRequest(exchange, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(exchange, nullptr)) {
    return from_last_error("no answer from " + request.url);
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(exchange, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return from_last_error("no status from " + request.url);
  }
  DWORD announced = 0;
  size = sizeof announced;
  // The announced length is checked only when the header is present and numeric. Without it, the
  // read loop below still enforces the limit.
  if (WinHttpQueryHeaders(exchange, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
      announced > request.size_limit) {
    return failed(HttpResult::Outcome::too_large);
  }

  std::string body;
  // The body is read in 16 KiB pieces, and the deadline is checked before each one.
  char buffer[16 * 1024];
  for (;;) {
    if (Clock::now() >= deadline) return failed(HttpResult::Outcome::timed_out);
    DWORD read = 0;
    if (!WinHttpReadData(exchange, buffer, sizeof buffer, &read)) {
      return from_last_error("the answer of " + request.url + " broke off");
    }
    if (read == 0) break;
    // For example, with a 1000-byte limit, 990 bytes held and 16 more read, 1006 exceeds the
    // limit, so the call fails before appending.
    if (body.size() + read > request.size_limit) return failed(HttpResult::Outcome::too_large);
    body.append(buffer, read);
  }
  HttpResult result;
  result.outcome = HttpResult::Outcome::answered;
  result.status = static_cast<int>(status);
  result.body = std::move(body);
  return result;
}

// Allocated by a worker and owned by whoever holds the pointer. It passes to window_procedure only
// when PostMessageW succeeds.
struct Completion {
  std::uint64_t call;
  HttpResult result;
};

// Lives on the thread that made it; workers only ever post to its window, and only
// while it is alive.
class Client {
 public:
  // Must run on a thread with a message loop, because completions and timers arrive as messages to
  // this window.
  explicit Client(std::wstring user_agent) : user_agent_(std::move(user_agent)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Client::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    // A second Client in the same process finds the class already registered, which is accepted.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error(describe_last_error("cannot register the HTTP window class"));
    }
    // HWND_MESSAGE makes a message-only window, which is never shown and receives only posted and
    // timer messages.
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window_) throw std::runtime_error(describe_last_error("cannot create the HTTP window"));
    // window_procedure is static and finds its Client through this pointer, which the destructor
    // clears before destroying the window.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Shared with every worker, so a worker that finishes after the client is gone still has a
    // valid mutex and a null window.
    target_ = std::make_shared<Target>();
    target_->window = window_;
  }

  // Clearing the window under the lock first means no worker posts after this point. Stopping each
  // exchange then makes blocked workers fail fast, and their callbacks are never called.
  ~Client() {
    {
      const std::lock_guard lock(target_->mutex);
      target_->window = nullptr;
    }
    for (auto& [call, pending] : pending_) pending.exchange->stop();
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    // Completions already posted go with the window's queue; pending callbacks are
    // destroyed with the map, here, on this thread.
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Must be called on the client's thread, because pending_, last_call_ and the timer belong to
  // it.
  void get(HttpRequest request, HttpDone done) {
    // The call number is both the map key and the timer id, so a WM_TIMER's wParam names its call.
    const std::uint64_t call = ++last_call_;
    auto exchange = std::make_shared<Exchange>();
    // The count is passed to SetTimer as milliseconds. Zero or negative limits become 1, and the
    // value is capped to fit UINT.
    const auto limit = std::max<long long>(1, request.time_limit.count());
    pending_.emplace(call, Pending{std::move(done), exchange});
    SetTimer(window_, static_cast<UINT_PTR>(call), static_cast<UINT>(std::min<long long>(limit, 0x7fffffff)), nullptr);
    // The worker holds copies of everything it reads, and shared_ptrs to Target and Exchange, so
    // it never touches the Client itself.
    std::thread([call, request = std::move(request), agent = user_agent_, target = target_, exchange] {
      auto completion = std::make_unique<Completion>(Completion{call, {}});
      try {
        completion->result = fetch(request, agent, *exchange);
      } catch (const std::exception& error) {
        completion->result = failed(HttpResult::Outcome::unreachable, error.what());
      }
      // The lock makes the window check and the post atomic against the destructor clearing the
      // window.
      const std::lock_guard lock(target->mutex);
      if (target->window &&
          PostMessageW(target->window, kCompletedMessage, 0, reinterpret_cast<LPARAM>(completion.get()))) {
        completion.release();  // the window owns it now
      }
    }).detach();
  }

 private:
  struct Target {
    std::mutex mutex;
    HWND window = nullptr;
  };

  struct Pending {
    HttpDone done;
    std::shared_ptr<Exchange> exchange;
  };

  // The one answer of a call: its worker's result, or a time-out when its time is up.
  void settle(std::uint64_t call, HttpResult result) {
    // Runs for both the completion and the timer path. KillTimer stops the timer from firing
    // again, and when the completion wins it cancels the timer that has not fired.
    KillTimer(window_, static_cast<UINT_PTR>(call));
    const auto found = pending_.find(call);
    // The second of the two events for a call finds nothing and is ignored. For example, a
    // completion posted after its time-out is simply deleted.
    if (found == pending_.end()) return;
    Pending pending = std::move(found->second);
    pending_.erase(found);
    // Only on a time-out is the worker still running, so only then is its handle closed to end the
    // exchange.
    if (result.outcome == HttpResult::Outcome::timed_out) pending.exchange->stop();
    pending.done(std::move(result));
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kCompletedMessage && message != WM_TIMER) return DefWindowProcW(window, message, wparam, lparam);
    // Takes ownership before any early return, so a completion is deleted even when the client is
    // gone or settle throws.
    std::unique_ptr<Completion> completion(message == kCompletedMessage ? reinterpret_cast<Completion*>(lparam)
                                                                        : nullptr);
    auto* client = reinterpret_cast<Client*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!client) return 0;
    try {
      if (completion) {
        client->settle(completion->call, std::move(completion->result));
      } else {
        // For a timer, wParam is the timer id, which was set to the call number in get.
        client->settle(static_cast<std::uint64_t>(wparam), failed(HttpResult::Outcome::timed_out));
      }
    } catch (...) {
      // The core's callbacks do not throw; a failure here must not cross the loop.
    }
    return 0;
  }

  std::wstring user_agent_;
  HWND window_ = nullptr;
  std::shared_ptr<Target> target_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t last_call_ = 0;
};

}  // namespace

// Creates the Client at once, on the calling thread, which must therefore be the thread that runs
// its message loop.
HttpGet make_winhttp_get(std::string_view user_agent) {
  auto client = std::make_shared<Client>(widen(user_agent));
  // Each copy of the returned function shares the client, and the client is destroyed when the
  // last copy goes.
  return [client](HttpRequest request, HttpDone done) { client->get(std::move(request), std::move(done)); };
}

}  // namespace nimbra::win32
